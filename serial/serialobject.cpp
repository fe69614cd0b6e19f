// lirn::SerialObject: construction, the port list, opening and closing.
#include "serialobject.h"

#include <cstdio>
#include <cstring>

namespace lirn {
namespace {

// The system's text for an error code, as one line.
std::string ErrorText(DWORD dwError) {
  char szText[256] = {};
  const DWORD dwLength = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                        NULL, dwError, 0, szText, sizeof(szText), NULL);
  std::string szResult(szText, dwLength);
  while (!szResult.empty() &&
         (szResult.back() == '\n' || szResult.back() == '\r' || szResult.back() == ' ')) {
    szResult.pop_back();
  }
  return szResult;
}

}  // namespace

SerialObject::SerialObject()
    : m_hComm(INVALID_HANDLE_VALUE),
      m_dcb{},
      m_hThread(NULL),
      m_bListen(0),
      m_nBaudRate(115200),
      m_szBuffer{},
      m_nPollDelay(100),
      m_bPassRunning(false) {}

SerialObject::SerialObject(const std::string& szPort, int nBaudRate) : SerialObject() {
  m_szPort = szPort;
  m_nBaudRate = nBaudRate;
}

SerialObject::~SerialObject() {
  // The polling thread works on this object: it must be gone before the object is.
  if (m_hThread != NULL) {
    m_bListen = 0;
    WaitForSingleObject(m_hThread, INFINITE);
    CloseHandle(m_hThread);
  }
}

void SerialObject::ListComPorts(std::vector<std::string>& ports) {
  HKEY hKey = NULL;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Hardware\\DeviceMap\\SerialComm", 0, KEY_READ, &hKey) !=
      ERROR_SUCCESS) {
    return;
  }
  char KeyValue[10][100] = {};
  char KeyData[10][100] = {};
  for (DWORD dwIndex = 0; dwIndex < 10; ++dwIndex) {
    DWORD size1 = 100;
    DWORD size2 = 100;
    DWORD dwType = 0;
    const LSTATUS lResult = RegEnumValueA(hKey, dwIndex, KeyValue[dwIndex], &size1, NULL, &dwType,
                                          reinterpret_cast<LPBYTE>(KeyData[dwIndex]), &size2);
    if (lResult != ERROR_SUCCESS && lResult != ERROR_MORE_DATA) break;
    // The data is the port name; a value too long for the buffer yields what it holds.
    ports.emplace_back(KeyData[dwIndex], strnlen(KeyData[dwIndex], sizeof(KeyData[dwIndex])));
  }
  RegCloseKey(hKey);
}

int SerialObject::Open(const std::string& szPort, int nBaudRate) {
  m_szPort = szPort;
  m_nBaudRate = nBaudRate;
  return OpenPort();
}

int SerialObject::OpenPort() {
  if (IsOpen()) {
    m_szError = "Port already open";
    return 0;
  }
  // The device prefix opens COM10 and above the same way as COM1 to COM9.
  const std::string szComPort = "\\\\.\\" + m_szPort;
  HANDLE hComm =
      CreateFileA(szComPort.c_str(), GENERIC_READ | GENERIC_WRITE, 0, NULL, OPEN_EXISTING, 0, NULL);
  if (hComm == INVALID_HANDLE_VALUE) {
    const DWORD dwError = GetLastError();
    std::printf("Error %d opening port %s: %s\r\n", static_cast<int>(dwError), m_szPort.c_str(),
                ErrorText(dwError).c_str());
    std::fflush(stdout);
    m_szError = "Port not open";
    return 0;
  }
  {
    std::lock_guard<std::mutex> lock(m_csLink);
    m_hComm = hComm;
  }

  // The results are not checked: a port that opened is used even if a setting was refused.
  m_dcb.DCBlength = sizeof(DCB);
  GetCommState(m_hComm, &m_dcb);
  m_dcb.BaudRate = static_cast<DWORD>(m_nBaudRate);
  m_dcb.ByteSize = 8;
  m_dcb.Parity = NOPARITY;
  m_dcb.StopBits = ONESTOPBIT;
  m_dcb.fBinary = 1;
  m_dcb.fParity = 0;
  m_dcb.fOutxCtsFlow = 0;
  m_dcb.fOutxDsrFlow = 0;
  m_dcb.fDtrControl = DTR_CONTROL_ENABLE;
  m_dcb.fDsrSensitivity = 0;
  m_dcb.fTXContinueOnXoff = 1;
  m_dcb.fOutX = 0;
  m_dcb.fInX = 0;
  m_dcb.fErrorChar = 0;
  m_dcb.fNull = 0;
  m_dcb.fRtsControl = RTS_CONTROL_ENABLE;
  m_dcb.fAbortOnError = 0;
  SetCommState(m_hComm, &m_dcb);

  // A read returns at once with what has arrived; all waiting for the device is the
  // callers' fixed pause before they read.
  COMMTIMEOUTS m_CommTimeouts{};
  GetCommTimeouts(m_hComm, &m_CommTimeouts);
  m_CommTimeouts.ReadIntervalTimeout = MAXDWORD;
  m_CommTimeouts.ReadTotalTimeoutMultiplier = 0;
  m_CommTimeouts.ReadTotalTimeoutConstant = 0;
  m_CommTimeouts.WriteTotalTimeoutMultiplier = 10;
  m_CommTimeouts.WriteTotalTimeoutConstant = 1000;
  SetCommTimeouts(m_hComm, &m_CommTimeouts);
  return 1;
}

int SerialObject::Close() {
  std::unique_lock<std::mutex> lock(m_csLink);
  m_bListen = 0;
  // The polling thread may be reading this handle: let its pass end first.
  m_cvPass.wait(lock, [this] { return !m_bPassRunning; });
  CloseHandle(m_hComm);
  m_hComm = INVALID_HANDLE_VALUE;
  return 1;
}

int SerialObject::IsOpen() const { return m_hComm != INVALID_HANDLE_VALUE ? 1 : 0; }

HANDLE SerialObject::GetHandle() const { return m_hComm; }

void SerialObject::SetPort(const std::string& szPort, int nBaudRate) {
  m_szPort = szPort;
  m_nBaudRate = nBaudRate;
}

std::string SerialObject::TakeError() {
  std::string szOutput = m_szError;
  m_szError.clear();
  return szOutput;
}

int SerialObject::TakeError(std::string& szError) {
  szError = m_szError;
  m_szError.clear();
  return 1;
}

}  // namespace lirn

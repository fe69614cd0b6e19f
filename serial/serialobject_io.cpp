// lirn::SerialObject: sending commands and reading replies.
#include <cstring>
#include <iostream>

#include "serialobject.h"

namespace lirn {
namespace {

// Mode 0 pause after a part of n bytes: (n + 25) x 100 / 1000 ms, the fraction dropped.
int PartPause(size_t nBytes) { return static_cast<int>((nBytes + 25) / 10); }

}  // namespace

// A negative delay is no delay, not the near-endless sleep that Sleep's unsigned count
// would make of it.
void SerialObject::Pause(int nMilliseconds) {
  if (nMilliseconds >= 0) Sleep(static_cast<DWORD>(nMilliseconds));
}

int SerialObject::SendCommand(const std::string& szCommand, const std::string& szArgument,
                              int nMode) {
  std::cout << "Send command: " << szCommand << std::endl;
  if (!IsOpen()) {
    m_szError = "SerialObject: Port not open";
    return 0;
  }
  switch (nMode) {
    case 0: {
      int nResult = 0;
      if (!szCommand.empty()) nResult |= WriteString(szCommand);
      Pause(PartPause(szCommand.size()));
      if (!szArgument.empty()) nResult |= WriteString(szArgument);
      Pause(PartPause(szArgument.size()));
      return nResult;
    }
    case 1: {
      int nResult = WriteBytesPaced(szCommand);
      Pause(10);
      nResult |= WriteBytesPaced(szArgument);
      return nResult;
    }
    case 2:
      return WriteBytesPaced(szCommand);
    default:
      return 0;
  }
}

// One write per byte, 5 ms after each. A failed write does not stop the ones after it;
// the result says whether any byte went out, as in mode 0.
int SerialObject::WriteBytesPaced(const std::string& szBytes) {
  int nResult = 0;
  for (const char c : szBytes) {
    DWORD dwBytesWritten = 0;
    if (WriteFile(m_hComm, &c, 1, &dwBytesWritten, NULL)) nResult = 1;
    Pause(5);
  }
  return nResult;
}

int SerialObject::WriteString(const std::string& szText) {
  if (m_hComm == INVALID_HANDLE_VALUE) {
    m_szError = "Port not open";
    return 0;
  }
  DWORD dwBytesWritten = 0;
  return WriteFile(m_hComm, szText.data(), static_cast<DWORD>(szText.size()), &dwBytesWritten,
                   NULL);
}

int SerialObject::ReadReply(std::string& szReply, int nDelay) {
  Pause(nDelay);
  std::lock_guard<std::mutex> lock(m_csLink);
  szReply.clear();
  const DWORD dwRead = ReadIntoBuffer();
  if (dwRead == 0) return 0;
  m_szRx = BufferText(dwRead);
  szReply = m_szRx;
  return 1;
}

// A read takes all 2048 bytes when that many are queued; the text is then cut at the
// bytes received, never read past them, so no room is kept for a closing zero.
DWORD SerialObject::ReadIntoBuffer() {
  std::memset(m_szBuffer, 0, sizeof(m_szBuffer));
  DWORD dwRead = 0;
  if (!ReadFile(m_hComm, m_szBuffer, sizeof(m_szBuffer), &dwRead, NULL)) return 0;
  return dwRead;
}

// The received bytes as text: up to the first zero byte.
std::string SerialObject::BufferText(DWORD dwRead) const {
  return std::string(m_szBuffer, strnlen(m_szBuffer, dwRead));
}

}  // namespace lirn

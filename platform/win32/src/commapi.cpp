// GetCommState/SetCommState and GetCommTimeouts/SetCommTimeouts: checks common to every
// kind of serial device, then the device's own part.
#include <cstdio>
#include <cstring>
#include <mutex>

#include <win32/commapi.h>
#include <win32/errors.h>

#include "comm_device.h"
#include "last_error.h"

namespace qywin32 {

DCB DefaultDcb() {
  DCB dcb{};
  dcb.DCBlength = sizeof(DCB);
  dcb.BaudRate = CBR_9600;
  dcb.fBinary = 1;
  dcb.fDtrControl = DTR_CONTROL_ENABLE;
  dcb.fTXContinueOnXoff = 1;
  dcb.fRtsControl = RTS_CONTROL_ENABLE;
  dcb.XonLim = 2048;
  dcb.XoffLim = 512;
  dcb.ByteSize = 8;
  dcb.Parity = NOPARITY;
  dcb.StopBits = ONESTOPBIT;
  dcb.XonChar = 0x11;
  dcb.XoffChar = 0x13;
  return dcb;
}

namespace {

// ERROR_SUCCESS, or why the settings cannot be applied on this system.
DWORD CheckDcb(const DCB& dcb) {
  if (dcb.ByteSize < 5 || dcb.ByteSize > 8 || dcb.Parity > SPACEPARITY ||
      dcb.StopBits > TWOSTOPBITS || dcb.XonChar == dcb.XoffChar || dcb.BaudRate == 0) {
    return ERROR_INVALID_PARAMETER;
  }
  // What termios cannot do: non-binary mode, 1.5 stop bits, DSR flow control and
  // sensitivity, DTR handshake, RTS toggle, the error and NUL replacements, abort on error,
  // and holding transmission while the input is flowed off.
  if (!dcb.fBinary || dcb.StopBits == ONE5STOPBITS || dcb.fOutxDsrFlow || dcb.fDsrSensitivity ||
      dcb.fDtrControl == DTR_CONTROL_HANDSHAKE || dcb.fRtsControl == RTS_CONTROL_TOGGLE ||
      dcb.fErrorChar || dcb.fNull || dcb.fAbortOnError || (dcb.fInX && !dcb.fTXContinueOnXoff)) {
    return ERROR_NOT_SUPPORTED;
  }
  return ERROR_SUCCESS;
}

// The serial class does not look at what SetCommState and SetCommTimeouts give, so the
// first refusal of each is written to standard error with its reason.
BOOL TraceRefusal(std::once_flag& once, const char* call, BOOL result) {
  if (result) return result;
  const DWORD error = GetLastError();
  std::call_once(once, [&] {
    char text[256] = {};
    FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0,
                   text, sizeof(text), nullptr);
    text[std::strcspn(text, "\r\n")] = '\0';
    std::fprintf(stderr, "%s failed with error %lu: %s\n", call, static_cast<unsigned long>(error),
                 text);
  });
  SetLastError(error);
  return result;
}

}  // namespace
}  // namespace qywin32

using qywin32::CommDevice;
using qywin32::Fail;
using qywin32::FindHandleAs;

BOOL GetCommState(HANDLE hFile, LPDCB lpDCB) {
  std::shared_ptr<CommDevice> device = FindHandleAs<CommDevice>(hFile);
  if (!device) return Fail(ERROR_INVALID_HANDLE);
  if (lpDCB == nullptr) return Fail(ERROR_INVALID_PARAMETER);
  return device->GetState(*lpDCB);
}

namespace {

BOOL ApplyCommState(HANDLE hFile, LPDCB lpDCB) {
  std::shared_ptr<CommDevice> device = FindHandleAs<CommDevice>(hFile);
  if (!device) return Fail(ERROR_INVALID_HANDLE);
  if (lpDCB == nullptr) return Fail(ERROR_INVALID_PARAMETER);
  const DWORD problem = qywin32::CheckDcb(*lpDCB);
  if (problem != ERROR_SUCCESS) return Fail(problem);
  return device->SetState(*lpDCB);
}

}  // namespace

BOOL SetCommState(HANDLE hFile, LPDCB lpDCB) {
  static std::once_flag traced;
  return qywin32::TraceRefusal(traced, "SetCommState", ApplyCommState(hFile, lpDCB));
}

BOOL GetCommTimeouts(HANDLE hFile, LPCOMMTIMEOUTS lpCommTimeouts) {
  std::shared_ptr<CommDevice> device = FindHandleAs<CommDevice>(hFile);
  if (!device) return Fail(ERROR_INVALID_HANDLE);
  if (lpCommTimeouts == nullptr) return Fail(ERROR_INVALID_PARAMETER);
  *lpCommTimeouts = device->Timeouts();
  return TRUE;
}

namespace {

BOOL ApplyCommTimeouts(HANDLE hFile, LPCOMMTIMEOUTS lpCommTimeouts) {
  std::shared_ptr<CommDevice> device = FindHandleAs<CommDevice>(hFile);
  if (!device) return Fail(ERROR_INVALID_HANDLE);
  if (lpCommTimeouts == nullptr) return Fail(ERROR_INVALID_PARAMETER);
  if (!qywin32::IsImplementedReadTimeouts(*lpCommTimeouts)) {
    return Fail(ERROR_CALL_NOT_IMPLEMENTED);
  }
  device->SetTimeouts(*lpCommTimeouts);
  return TRUE;
}

}  // namespace

BOOL SetCommTimeouts(HANDLE hFile, LPCOMMTIMEOUTS lpCommTimeouts) {
  static std::once_flag traced;
  return qywin32::TraceRefusal(traced, "SetCommTimeouts", ApplyCommTimeouts(hFile, lpCommTimeouts));
}

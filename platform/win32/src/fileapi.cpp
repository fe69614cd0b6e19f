// CreateFileA, ReadFile and WriteFile on serial devices.
#include <fcntl.h>

#include <cstring>
#include <string>

#include <win32/errors.h>
#include <win32/fileapi.h>

#include "comm_device.h"
#include "device_source.h"
#include "last_error.h"

namespace {

constexpr char kDevicePrefix[] = "\\\\.\\";

HANDLE FailOpen(DWORD error) {
  SetLastError(error);
  return INVALID_HANDLE_VALUE;
}

}  // namespace

HANDLE CreateFileA(LPCSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode,
                   LPSECURITY_ATTRIBUTES /*lpSecurityAttributes*/, DWORD dwCreationDisposition,
                   DWORD dwFlagsAndAttributes, HANDLE hTemplateFile) {
  if (lpFileName == nullptr) return FailOpen(ERROR_INVALID_PARAMETER);
  const size_t prefixLength = std::strlen(kDevicePrefix);
  // Only serial devices are opened here: a serial port is always opened for exclusive,
  // synchronous use of an existing device.
  if (std::strncmp(lpFileName, kDevicePrefix, prefixLength) != 0 || dwShareMode != 0 ||
      dwCreationDisposition != OPEN_EXISTING ||
      (dwFlagsAndAttributes & FILE_FLAG_OVERLAPPED) != 0 || hTemplateFile != nullptr) {
    return FailOpen(ERROR_CALL_NOT_IMPLEMENTED);
  }
  int access = 0;
  switch (dwDesiredAccess & (GENERIC_READ | GENERIC_WRITE)) {
    case GENERIC_READ | GENERIC_WRITE:
      access = O_RDWR;
      break;
    case GENERIC_READ:
      access = O_RDONLY;
      break;
    case GENERIC_WRITE:
      access = O_WRONLY;
      break;
    default:
      return FailOpen(ERROR_INVALID_PARAMETER);
  }

  std::shared_ptr<qywin32::CommDevice> device =
      qywin32::Devices().Open(lpFileName + prefixLength, access);
  if (!device) return INVALID_HANDLE_VALUE;  // the last error is set
  return qywin32::InsertHandle(std::move(device));
}

BOOL ReadFile(HANDLE hFile, LPVOID lpBuffer, DWORD nNumberOfBytesToRead,
              LPDWORD lpNumberOfBytesRead, LPOVERLAPPED lpOverlapped) {
  std::shared_ptr<qywin32::CommDevice> device = qywin32::FindHandleAs<qywin32::CommDevice>(hFile);
  if (!device) return qywin32::Fail(ERROR_INVALID_HANDLE);
  if ((lpBuffer == nullptr && nNumberOfBytesToRead > 0) ||
      (lpNumberOfBytesRead == nullptr && lpOverlapped == nullptr)) {
    return qywin32::Fail(ERROR_INVALID_PARAMETER);
  }
  DWORD read = 0;
  const qywin32::ReadPlan plan = qywin32::PlanRead(device->Timeouts(), nNumberOfBytesToRead);
  const BOOL ok = device->Read(static_cast<BYTE*>(lpBuffer), nNumberOfBytesToRead, &read, plan);
  if (lpNumberOfBytesRead != nullptr) *lpNumberOfBytesRead = read;
  return ok;
}

BOOL WriteFile(HANDLE hFile, LPCVOID lpBuffer, DWORD nNumberOfBytesToWrite,
               LPDWORD lpNumberOfBytesWritten, LPOVERLAPPED lpOverlapped) {
  std::shared_ptr<qywin32::CommDevice> device = qywin32::FindHandleAs<qywin32::CommDevice>(hFile);
  if (!device) return qywin32::Fail(ERROR_INVALID_HANDLE);
  if ((lpBuffer == nullptr && nNumberOfBytesToWrite > 0) ||
      (lpNumberOfBytesWritten == nullptr && lpOverlapped == nullptr)) {
    return qywin32::Fail(ERROR_INVALID_PARAMETER);
  }
  DWORD written = 0;
  const qywin32::Deadline deadline = qywin32::PlanWrite(device->Timeouts(), nNumberOfBytesToWrite);
  const BOOL ok =
      device->Write(static_cast<const BYTE*>(lpBuffer), nNumberOfBytesToWrite, &written, deadline);
  if (lpNumberOfBytesWritten != nullptr) *lpNumberOfBytesWritten = written;
  return ok;
}

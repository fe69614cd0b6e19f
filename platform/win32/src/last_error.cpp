// The calling thread's last error, and how system errors map onto it.
#include "last_error.h"

#include <cerrno>

#include <win32/errors.h>

namespace {
thread_local DWORD t_lastError = ERROR_SUCCESS;
}  // namespace

DWORD GetLastError() { return t_lastError; }

void SetLastError(DWORD dwErrCode) { t_lastError = dwErrCode; }

namespace qywin32 {

// A port that is in use reports ERROR_ACCESS_DENIED on Windows, so EBUSY maps there too.
DWORD Win32ErrorFromErrno(int err) {
  switch (err) {
    case 0:
      return ERROR_SUCCESS;
    case ENOENT:
    case ENXIO:
    case ENODEV:
      return ERROR_FILE_NOT_FOUND;
    case ENOTDIR:
    case ELOOP:
      return ERROR_PATH_NOT_FOUND;
    case EMFILE:
    case ENFILE:
      return ERROR_TOO_MANY_OPEN_FILES;
    case EACCES:
    case EPERM:
    case EROFS:
    case EBUSY:
    case EISDIR:
      return ERROR_ACCESS_DENIED;
    case EBADF:
      return ERROR_INVALID_HANDLE;
    case ENOMEM:
      return ERROR_NOT_ENOUGH_MEMORY;
    case EINVAL:
      return ERROR_INVALID_PARAMETER;
    case ENOTTY:
      return ERROR_INVALID_FUNCTION;
    case ENAMETOOLONG:
      return ERROR_FILENAME_EXCED_RANGE;
    case ENOSYS:
    case EOPNOTSUPP:
      return ERROR_NOT_SUPPORTED;
    default:  // EIO and the like: the device has failed or gone
      return ERROR_GEN_FAILURE;
  }
}

DWORD Win32ErrorFromLineErrno(int err) {
  switch (err) {
    case EIO:
    case EPIPE:
    case ENXIO:
    case ENODEV:
      return ERROR_BAD_COMMAND;
    default:
      return Win32ErrorFromErrno(err);
  }
}

BOOL FailWithErrno() { return Fail(Win32ErrorFromErrno(errno)); }

BOOL FailLineWithErrno() { return Fail(Win32ErrorFromLineErrno(errno)); }

BOOL Fail(DWORD dwError) {
  SetLastError(dwError);
  return FALSE;
}

}  // namespace qywin32

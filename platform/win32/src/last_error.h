// Inside the stand-in: system errors as Win32 last-error codes.
#pragma once

#include <win32/types.h>

namespace qywin32 {

// The Win32 code for an errno value of a failed system call.
DWORD Win32ErrorFromErrno(int err);

// Sets the last error from errno and gives FALSE, for "return FailWithErrno();".
BOOL FailWithErrno();
// Sets the last error and gives FALSE.
BOOL Fail(DWORD dwError);

}  // namespace qywin32

// Inside the Win32 layer: system errors as Win32 last-error codes.
#pragma once

#include <win32/types.h>

namespace qywin32 {

// The Win32 code for an errno value of a failed system call.
DWORD Win32ErrorFromErrno(int err);

// The Win32 code for an errno value of a failed call on an open serial line. A line that
// has gone (hung up, its adapter unplugged, the far end of a pseudo-terminal closed) gives
// ERROR_BAD_COMMAND: what Windows reports for every request to a USB serial port once the
// device has been removed.
DWORD Win32ErrorFromLineErrno(int err);

// Sets the last error from errno and gives FALSE, for "return FailWithErrno();".
BOOL FailWithErrno();
// The same for a call on an open serial line.
BOOL FailLineWithErrno();
// Sets the last error and gives FALSE.
BOOL Fail(DWORD dwError);

}  // namespace qywin32

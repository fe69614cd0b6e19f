// Inside the Win32 layer: moving bytes over an open serial line's descriptor, under the
// plans that the handle's time-outs give (comm_timeouts.h).
#pragma once

#include <win32/types.h>

#include "comm_timeouts.h"

namespace qywin32 {

// Each gives FALSE with the last error set on failure, the count moved in *read or
// *written either way. A line that has gone ends either call at once with
// ERROR_BAD_COMMAND; bytes that a read took first are handed over, and the next call fails.
BOOL ReadFromLine(int fd, BYTE* buffer, DWORD count, DWORD* read, const ReadPlan& plan);
BOOL WriteToLine(int fd, const BYTE* bytes, DWORD count, DWORD* written, const Deadline& deadline);

}  // namespace qywin32

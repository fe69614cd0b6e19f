// Closing handles (handleapi.h subset).
#pragma once

#include <win32/types.h>

// Closes a device or thread handle. A device is released once the calls under way on it
// from other threads have returned. Closing a thread handle leaves the thread running.
// Errors (result FALSE): ERROR_INVALID_HANDLE for a handle that is not open.
BOOL CloseHandle(HANDLE hObject);

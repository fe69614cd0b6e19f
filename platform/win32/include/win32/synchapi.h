// Sleeping and waiting (synchapi.h subset).
#pragma once

#include <win32/types.h>

#define INFINITE 0xFFFFFFFFu

#define WAIT_OBJECT_0 0x00000000u
#define WAIT_ABANDONED 0x00000080u
#define WAIT_TIMEOUT 0x00000102u
#define WAIT_FAILED 0xFFFFFFFFu

// Suspends the calling thread for at least dwMilliseconds (INFINITE: for ever).
// Sleep(0) gives up the rest of the time slice.
void Sleep(DWORD dwMilliseconds);

// Waits until a thread has ended, or dwMilliseconds have passed (real time).
// Returns WAIT_OBJECT_0 or WAIT_TIMEOUT; WAIT_FAILED with ERROR_INVALID_HANDLE for a handle
// that is not open, or ERROR_CALL_NOT_IMPLEMENTED for a handle that is not a thread.
DWORD WaitForSingleObject(HANDLE hHandle, DWORD dwMilliseconds);

// Threads (processthreadsapi.h subset), on POSIX threads.
#pragma once

#include <win32/types.h>

typedef DWORD(WINAPI* PTHREAD_START_ROUTINE)(LPVOID lpThreadParameter);
typedef PTHREAD_START_ROUTINE LPTHREAD_START_ROUTINE;

#define CREATE_SUSPENDED 0x00000004

// Starts lpStartAddress(lpParameter) on a new thread and returns its handle, which
// WaitForSingleObject waits on and CloseHandle releases; the thread runs on when the handle
// is closed. dwStackSize 0 takes the default size. The thread's id goes to *lpThreadId
// when that is given.
// Errors (result null): ERROR_INVALID_PARAMETER (no start address),
// ERROR_CALL_NOT_IMPLEMENTED (creation flags other than 0), ERROR_NOT_ENOUGH_MEMORY.
HANDLE CreateThread(LPSECURITY_ATTRIBUTES lpThreadAttributes, SIZE_T dwStackSize,
                    LPTHREAD_START_ROUTINE lpStartAddress, LPVOID lpParameter,
                    DWORD dwCreationFlags, LPDWORD lpThreadId);

// The system-wide id of the calling thread.
DWORD GetCurrentThreadId();

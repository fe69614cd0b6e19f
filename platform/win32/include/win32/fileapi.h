// Opening, reading and writing devices (fileapi.h subset). These calls open serial
// devices only: "\\.\NAME" is the device /dev/NAME, or NAME itself when it is an absolute
// path (pseudo-terminals, symbolic links).
#pragma once

#include <win32/types.h>

#define GENERIC_READ 0x80000000u
#define GENERIC_WRITE 0x40000000u

#define FILE_SHARE_READ 0x00000001
#define FILE_SHARE_WRITE 0x00000002

#define CREATE_NEW 1
#define CREATE_ALWAYS 2
#define OPEN_EXISTING 3
#define OPEN_ALWAYS 4
#define TRUNCATE_EXISTING 5

#define FILE_ATTRIBUTE_NORMAL 0x00000080
#define FILE_FLAG_OVERLAPPED 0x40000000

// Opens the device that lpFileName names. Share mode 0 opens it exclusively: while it is
// open, by this process or another, a further exclusive open fails.
// Errors (result INVALID_HANDLE_VALUE): ERROR_FILE_NOT_FOUND (no such device),
// ERROR_ACCESS_DENIED (held by another handle or program, or not permitted),
// ERROR_INVALID_PARAMETER (null name, no access asked for), ERROR_CALL_NOT_IMPLEMENTED
// (a name without the device prefix, a disposition other than OPEN_EXISTING, overlapped
// use, a template file), and the codes of the system's other failures.
HANDLE CreateFileA(LPCSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode,
                   LPSECURITY_ATTRIBUTES lpSecurityAttributes, DWORD dwCreationDisposition,
                   DWORD dwFlagsAndAttributes, HANDLE hTemplateFile);

// Reads up to nNumberOfBytesToRead bytes, waiting as the handle's COMMTIMEOUTS say
// (commapi.h). A time-out is a short read, not a failure. lpOverlapped may be given with
// a synchronous handle and is then ignored. A line that goes (hung up, its adapter
// unplugged, the far end of a pseudo-terminal closed) ends the call at once, whatever the
// time-outs: bytes that had arrived before are returned, and the call after fails.
// Errors (result FALSE): ERROR_INVALID_HANDLE, ERROR_INVALID_PARAMETER (null buffer or
// count), ERROR_CALL_NOT_IMPLEMENTED (a time-out combination these calls do not
// implement), ERROR_BAD_COMMAND (the line has gone), and the system's other failures.
BOOL ReadFile(HANDLE hFile, LPVOID lpBuffer, DWORD nNumberOfBytesToRead,
              LPDWORD lpNumberOfBytesRead, LPOVERLAPPED lpOverlapped);

// Writes the bytes, waiting at most WriteTotalTimeoutMultiplier x bytes +
// WriteTotalTimeoutConstant ms for the device to take them (no bound when both are 0).
// A time-out ends the write with TRUE and the count written so far; a line that goes ends
// it at once with FALSE and that count.
// Errors (result FALSE): as for ReadFile.
BOOL WriteFile(HANDLE hFile, LPCVOID lpBuffer, DWORD nNumberOfBytesToWrite,
               LPDWORD lpNumberOfBytesWritten, LPOVERLAPPED lpOverlapped);

// Serial line settings and time-outs (winbase.h communications subset).
#pragma once

#include <win32/types.h>

#define CBR_110 110
#define CBR_300 300
#define CBR_600 600
#define CBR_1200 1200
#define CBR_2400 2400
#define CBR_4800 4800
#define CBR_9600 9600
#define CBR_19200 19200
#define CBR_38400 38400
#define CBR_57600 57600
#define CBR_115200 115200

#define NOPARITY 0
#define ODDPARITY 1
#define EVENPARITY 2
#define MARKPARITY 3
#define SPACEPARITY 4

#define ONESTOPBIT 0
#define ONE5STOPBITS 1
#define TWOSTOPBITS 2

#define DTR_CONTROL_DISABLE 0x00
#define DTR_CONTROL_ENABLE 0x01
#define DTR_CONTROL_HANDSHAKE 0x02

#define RTS_CONTROL_DISABLE 0x00
#define RTS_CONTROL_ENABLE 0x01
#define RTS_CONTROL_HANDSHAKE 0x02
#define RTS_CONTROL_TOGGLE 0x03

// Device-control block: the line settings of a serial port.
struct DCB {
  DWORD DCBlength;
  DWORD BaudRate;
  DWORD fBinary : 1;
  DWORD fParity : 1;
  DWORD fOutxCtsFlow : 1;
  DWORD fOutxDsrFlow : 1;
  DWORD fDtrControl : 2;
  DWORD fDsrSensitivity : 1;
  DWORD fTXContinueOnXoff : 1;
  DWORD fOutX : 1;
  DWORD fInX : 1;
  DWORD fErrorChar : 1;
  DWORD fNull : 1;
  DWORD fRtsControl : 2;
  DWORD fAbortOnError : 1;
  DWORD fDummy2 : 17;
  WORD wReserved;
  WORD XonLim;
  WORD XoffLim;
  BYTE ByteSize;
  BYTE Parity;
  BYTE StopBits;
  char XonChar;
  char XoffChar;
  char ErrorChar;
  char EofChar;
  char EvtChar;
  WORD wReserved1;
};
typedef DCB* LPDCB;
static_assert(sizeof(DCB) == 28, "DCB has the platform's layout");

// Time-outs of ReadFile and WriteFile on a serial port, in milliseconds.
struct COMMTIMEOUTS {
  DWORD ReadIntervalTimeout;
  DWORD ReadTotalTimeoutMultiplier;
  DWORD ReadTotalTimeoutConstant;
  DWORD WriteTotalTimeoutMultiplier;
  DWORD WriteTotalTimeoutConstant;
};
typedef COMMTIMEOUTS* LPCOMMTIMEOUTS;

// Reads the port's line settings. On a terminal device they come from its termios
// settings and modem lines; the fields that termios has no place for (XonLim, XoffLim,
// ErrorChar, EofChar, EvtChar, the DSR and error flags, the reserved fields) are those
// that the last SetCommState on this handle gave. XonChar and XoffChar are never equal:
// when the terminal's start and stop characters are (both undefined, say), the pair last
// set is reported, 0x11 and 0x13 before any.
// Errors (result FALSE): ERROR_INVALID_HANDLE, ERROR_INVALID_PARAMETER (null DCB),
// ERROR_INVALID_FUNCTION (the device is not a terminal), ERROR_BAD_COMMAND (the line has
// gone: hung up, unplugged).
BOOL GetCommState(HANDLE hFile, LPDCB lpDCB);

// Applies line settings: raw 8-bit transfer, the speed, data bits, parity and stop bits,
// RTS/CTS (fOutxCtsFlow or RTS_CONTROL_HANDSHAKE) and XON/XOFF flow control, then DTR
// and RTS as asked (a device without modem lines, such as a pseudo-terminal, ignores
// that). The settings are read back afterwards and must have been taken.
// Errors (result FALSE): ERROR_INVALID_HANDLE, ERROR_INVALID_PARAMETER (a speed, data
// size, parity or stop-bit setting that the device does not take, XonChar equal to
// XoffChar), ERROR_NOT_SUPPORTED (DSR flow control, DTR handshake, RTS toggle),
// ERROR_INVALID_FUNCTION (the device is not a terminal), ERROR_BAD_COMMAND (the line has
// gone). The first refusal in the process is also written to standard error, with its error.
BOOL SetCommState(HANDLE hFile, LPDCB lpDCB);

// The time-outs kept for the handle; a new handle has all five at 0 (reads wait for the
// full count, writes are not bounded).
// Errors (result FALSE): ERROR_INVALID_HANDLE, ERROR_INVALID_PARAMETER (null pointer).
BOOL GetCommTimeouts(HANDLE hFile, LPCOMMTIMEOUTS lpCommTimeouts);

// Keeps the time-outs for the handle's later ReadFile and WriteFile calls. The read
// combinations implemented: ReadIntervalTimeout MAXDWORD with both totals
// 0 (return at once with what has arrived), and ReadIntervalTimeout 0 with any totals.
// Errors (result FALSE): ERROR_INVALID_HANDLE, ERROR_INVALID_PARAMETER (null pointer),
// ERROR_CALL_NOT_IMPLEMENTED (any other read combination). The first refusal in the
// process is also written to standard error, with its error.
BOOL SetCommTimeouts(HANDLE hFile, LPCOMMTIMEOUTS lpCommTimeouts);

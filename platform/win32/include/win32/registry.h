// The registry (winreg.h subset). One key exists: HKEY_LOCAL_MACHINE
// "Hardware\DeviceMap\SerialComm", the serial ports of this machine, each a REG_SZ value
// whose name is the driver's device path and whose data is the port name.
//
// The ports come from /sys/class/tty/*/device: every terminal device that has hardware
// behind it, in the natural order of the names (ttyS2 before ttyS10); the legacy serial8250
// ports, which the kernel creates whether or not a UART exists, are listed only when the
// driver reports a UART type. The environment variable QY_SERIAL_PORTS, when set, replaces
// that list: port names or absolute device paths separated by ';', in that order, white
// space around each name left out.
// As on Windows, the key exists only while at least one port does.
#pragma once

#include <win32/types.h>

#define HKEY_CLASSES_ROOT (reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(0x80000000u)))
#define HKEY_CURRENT_USER (reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(0x80000001u)))
#define HKEY_LOCAL_MACHINE (reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(0x80000002u)))
#define HKEY_USERS (reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(0x80000003u)))

#define KEY_QUERY_VALUE 0x0001
#define KEY_SET_VALUE 0x0002
#define KEY_CREATE_SUB_KEY 0x0004
#define KEY_ENUMERATE_SUB_KEYS 0x0008
#define KEY_NOTIFY 0x0010
#define KEY_READ 0x20019
#define KEY_WRITE 0x20006

#define REG_NONE 0
#define REG_SZ 1

// Opens lpSubKey under hKey; the name is compared without regard to case.
// Returns ERROR_SUCCESS and the key in *phkResult; ERROR_FILE_NOT_FOUND for any other key;
// ERROR_ACCESS_DENIED when write access is asked for; ERROR_INVALID_PARAMETER for a null
// name or result, or options other than 0.
LSTATUS RegOpenKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD ulOptions, REGSAM samDesired,
                      PHKEY phkResult);

// The value at dwIndex: its name into lpValueName (*lpcchValueName characters with the NUL;
// on return the length without it), its type, and its data into lpData (*lpcbData bytes;
// on return the data's size, the NUL included). lpType and lpData may be null; lpcbData
// may be null when lpData is.
// Returns ERROR_SUCCESS; ERROR_MORE_DATA when the name or the data does not fit (the buffers
// then hold what fits, the name still ends in a NUL, *lpcchValueName is unchanged and
// *lpcbData is the size needed); ERROR_NO_MORE_ITEMS past the last value;
// ERROR_INVALID_HANDLE for a key that is not open; ERROR_INVALID_PARAMETER for a reserved
// argument that is not null or a missing name buffer or size.
LSTATUS RegEnumValueA(HKEY hKey, DWORD dwIndex, LPSTR lpValueName, LPDWORD lpcchValueName,
                      LPDWORD lpReserved, LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData);

// Releases a key that RegOpenKeyExA opened (closing a predefined key does nothing).
// Returns ERROR_SUCCESS, or ERROR_INVALID_HANDLE for a key that is not open.
LSTATUS RegCloseKey(HKEY hKey);

// Resources of the executable (libloaderapi.h / winbase.h subset): finding one by type
// and name, and reaching its bytes. The resources are the compiled resource file (.res)
// that the build links into the executable.
#pragma once

#include <win32/types.h>
#include <win32/winuser.h>

// hModule: null, the executable; there is no other module. lpName and lpType are numbers
// made by MAKEINTRESOURCE (RT_DIALOG, ...) or names; a name compares without regard to
// ASCII case, and "#258" stands for the number 258. Of a resource held in several
// languages, the first in the file is found.
// Errors (result null): ERROR_RESOURCE_DATA_NOT_FOUND (the executable holds no resources,
// or a resource file that is not well formed), ERROR_RESOURCE_TYPE_NOT_FOUND,
// ERROR_RESOURCE_NAME_NOT_FOUND, ERROR_INVALID_HANDLE (a module other than null).
HRSRC FindResourceA(HMODULE hModule, LPCSTR lpName, LPCSTR lpType);

// The resource's data, which stays in place for the life of the process: LockResource
// gives its address. Errors (result null): ERROR_INVALID_HANDLE (a null resource, a module
// other than null).
HGLOBAL LoadResource(HMODULE hModule, HRSRC hResInfo);
LPVOID LockResource(HGLOBAL hResData);

// The size of the resource's data in bytes; 0 with ERROR_INVALID_HANDLE for a null
// resource or a module other than null.
DWORD SizeofResource(HMODULE hModule, HRSRC hResInfo);

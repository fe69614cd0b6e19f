// Code-page conversion (stringapiset.h subset).
// The ANSI code page of this process is Windows-1252; CP_ACP is the only code page.
#pragma once

#include <win32/types.h>

#define CP_ACP 0

// Converts cbMultiByte bytes of lpMultiByteStr (-1: up to and including its NUL) to UTF-16.
// cchWideChar 0 asks for the number of units needed and writes nothing. Returns the number
// of units written or needed. Failure gives 0 and sets the last error:
//   ERROR_INVALID_PARAMETER    a code page other than CP_ACP, a null input, an input length
//                              of 0 or below -1, a negative output size, a null output with
//                              a non-zero size
//   ERROR_INVALID_FLAGS        flags other than 0
//   ERROR_INSUFFICIENT_BUFFER  an output too small for the whole result
//   ERROR_NOT_SUPPORTED        the C library cannot convert this code page
//   ERROR_GEN_FAILURE          the C library's conversion failed for another reason
// Bytes that Windows-1252 leaves undefined map to the control characters of the same value.
int MultiByteToWideChar(UINT CodePage, DWORD dwFlags, LPCSTR lpMultiByteStr, int cbMultiByte,
                        LPWSTR lpWideCharStr, int cchWideChar);

// Converts cchWideChar units of lpWideCharStr (-1: up to and including its NUL) to
// Windows-1252. A unit that the code page lacks, a surrogate included, becomes
// *lpDefaultChar, or '?' when lpDefaultChar is null; *lpUsedDefaultChar, when given, says
// whether that happened. cbMultiByte 0 asks for the number of bytes needed. Returns the
// number of bytes written or needed; failures as for MultiByteToWideChar.
int WideCharToMultiByte(UINT CodePage, DWORD dwFlags, LPCWSTR lpWideCharStr, int cchWideChar,
                        LPSTR lpMultiByteStr, int cbMultiByte, LPCSTR lpDefaultChar,
                        LPBOOL lpUsedDefaultChar);

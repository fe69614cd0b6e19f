// Text helpers beside the firmware image. Narrow text is in the ANSI code page
// (Windows-1252); wide text is UTF-16.
#pragma once

#include <string>

#include <win32/types.h>

// printf-style formatting into a string as long as the text needs. A format that the
// formatter keeps rejecting gives the empty string.
std::string FormatString(const char* pszFormat, ...) __attribute__((format(printf, 1, 2)));

// Replaces the first occurrence of szFind in szText; 1 when found, 0 (text unchanged) when not.
int ReplaceFirst(std::string& szText, const std::string& szFind, const std::string& szReplace);

// The value as exactly 8 characters, in a format chosen by its magnitude and sign.
std::string FormatValue(float fValue);

// szText without the characters of szSet; unchanged when szText is shorter than szSet.
std::string RemoveChars(std::string szSet, std::string szText);

std::basic_string<WCHAR> ToWide(const std::string& szText);
std::string ToNarrow(const std::basic_string<WCHAR>& wszText);

#include "textutils.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <win32/stringapiset.h>

namespace {

// Each formatter error doubles the buffer; past this many the text is given up.
constexpr int kMaxFormatErrors = 8;

}  // namespace

std::string FormatString(const char* pszFormat, ...) {
  const size_t nFormatLength = std::strlen(pszFormat);
  if (nFormatLength > INT32_MAX / 2) return std::string();
  // Twice the format: the hexadecimal fields of the page forms fit the first attempt.
  int nSize = static_cast<int>(nFormatLength) * 2;

  va_list values;
  va_start(values, pszFormat);
  std::string szResult;
  int nErrors = 0;
  for (;;) {
    const std::unique_ptr<char[]> formatted(new char[static_cast<size_t>(nSize)]);
    va_list attempt;
    va_copy(attempt, values);
    const int nResult = std::vsnprintf(formatted.get(), static_cast<size_t>(nSize), pszFormat, attempt);
    va_end(attempt);
    if (nResult >= 0 && nResult < nSize) {
      szResult = formatted.get();
      break;
    }
    if (nResult < 0 && ++nErrors > kMaxFormatErrors) break;
    // Too small: exactly enough for the text and its NUL. An error: twice the size.
    const int64_t nGrown = nSize + std::llabs(static_cast<int64_t>(nResult) - nSize + 1);
    if (nGrown > INT32_MAX) break;
    nSize = static_cast<int>(nGrown);
  }
  va_end(values);
  return szResult;
}

int ReplaceFirst(std::string& szText, const std::string& szFind, const std::string& szReplace) {
  const size_t nPosition = szText.find(szFind);
  if (nPosition == std::string::npos) return 0;
  szText.replace(nPosition, szFind.size(), szReplace);
  return 1;
}

std::string FormatValue(float fValue) {
  struct Band {
    double dBelow;
    const char* pszPositive;
    const char* pszOther;  // zero, negative, NaN
  };
  // clang-format off
  static constexpr Band kBands[] = {
      {0.0001, "%.3e", "%.2e"}, {10, "%.6f", "%.5f"},   {100, "%.5f", "%.4f"},
      {1000, "%.4f", "%.3f"},   {10000, "%.3f", "%.2f"}, {100000, "%.2f", "%.1f"},
      {1000000, "%.1f", "%.3e"},
  };
  // clang-format on
  constexpr size_t kWidth = 8;

  const double dValue = fValue;
  const double dMagnitude = std::fabs(dValue);
  const bool bPositive = dValue > 0;
  const char* pszFormat = bPositive ? "%.4e" : "%.3e";  // 1000000 and above, infinity, NaN
  for (const Band& band : kBands) {
    if (dMagnitude < band.dBelow) {
      pszFormat = bPositive ? band.pszPositive : band.pszOther;
      break;
    }
  }

  char buffer[256];
  std::snprintf(buffer, sizeof buffer, pszFormat, dValue);
  std::string szText(buffer);
  if (szText.size() == kWidth) return szText;

  // printf writes at least two exponent digits; one-digit exponents lose the padding.
  ReplaceFirst(szText, "e+0", "e");
  ReplaceFirst(szText, "e-0", "e-");
  if (szText.size() < kWidth) szText.insert(0, kWidth - szText.size(), '0');
  szText.resize(kWidth);
  return szText;
}

std::string RemoveChars(std::string szSet, std::string szText) {
  std::string newStr = szText;
  if (szText.size() < szSet.size()) return newStr;
  newStr.erase(std::remove_if(newStr.begin(), newStr.end(),
                              [&szSet](char c) { return szSet.find(c) != std::string::npos; }),
               newStr.end());
  return newStr;
}

std::basic_string<WCHAR> ToWide(const std::string& szText) {
  if (szText.size() > INT32_MAX) return {};
  const int nLength = static_cast<int>(szText.size());
  const int nNeeded = MultiByteToWideChar(CP_ACP, 0, szText.data(), nLength, nullptr, 0);
  std::basic_string<WCHAR> wszResult(static_cast<size_t>(std::max(nNeeded, 0)), WCHAR{0});
  if (nNeeded > 0)
    MultiByteToWideChar(CP_ACP, 0, szText.data(), nLength, wszResult.data(), nNeeded);
  return wszResult;
}

std::string ToNarrow(const std::basic_string<WCHAR>& wszText) {
  if (wszText.size() > INT32_MAX) return {};
  const int nLength = static_cast<int>(wszText.size());
  const int nNeeded =
      WideCharToMultiByte(CP_ACP, 0, wszText.data(), nLength, nullptr, 0, nullptr, nullptr);
  std::string szResult(static_cast<size_t>(std::max(nNeeded, 0)), '\0');
  if (nNeeded > 0)
    WideCharToMultiByte(CP_ACP, 0, wszText.data(), nLength, szResult.data(), nNeeded, nullptr,
                        nullptr);
  return szResult;
}

// CString: the class library's narrow string (the program is built for the ANSI code
// page). The subset the program uses, with the class library's semantics: indexes and
// lengths are ints.
#pragma once

#include <string>

#include <win32/types.h>

class CString {
 public:
  CString() = default;
  CString(const CString& other) = default;
  CString(CString&& other) noexcept = default;
  CString(LPCTSTR psz);  // NOLINT: converts implicitly, as the class library's does

  CString& operator=(const CString& other) = default;
  CString& operator=(CString&& other) noexcept = default;
  CString& operator=(LPCTSTR psz);

  int GetLength() const { return static_cast<int>(m_str.size()); }
  BOOL IsEmpty() const { return m_str.empty(); }
  void Empty() { m_str.clear(); }

  LPCTSTR GetString() const { return m_str.c_str(); }
  operator LPCTSTR() const { return m_str.c_str(); }

  // printf formatting; a CString argument stands for its text.
  template <typename... Args>
  void Format(LPCTSTR pszFormat, const Args&... args) {
    FormatText(pszFormat, FormatArgument(args)...);
  }

  // The string resource nID; FALSE (and the string unchanged) when there is none.
  BOOL LoadString(UINT nID);

  friend CString operator+(const CString& a, const CString& b);

  static LPCTSTR FormatArgument(const CString& str) { return str.GetString(); }
  template <typename T>
  static const T& FormatArgument(const T& value) {
    return value;
  }

 private:
  void FormatText(LPCTSTR pszFormat, ...);

  std::string m_str;
};

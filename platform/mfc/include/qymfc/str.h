// CString: the class library's narrow string (the program is built for the ANSI code
// page). The subset the program uses, with the class library's semantics: indexes and
// lengths are ints, Find gives -1 when nothing is found.
#pragma once

#include <string>

#include <win32/types.h>

class CString {
 public:
  CString() = default;
  CString(const CString& other) = default;
  CString(CString&& other) noexcept = default;
  CString(LPCTSTR psz);  // NOLINT: converts implicitly, as the class library's does
  CString(LPCTSTR pch, int nLength);

  CString& operator=(const CString& other) = default;
  CString& operator=(CString&& other) noexcept = default;
  CString& operator=(LPCTSTR psz);

  int GetLength() const { return static_cast<int>(m_str.size()); }
  BOOL IsEmpty() const { return m_str.empty(); }
  void Empty() { m_str.clear(); }

  LPCTSTR GetString() const { return m_str.c_str(); }
  operator LPCTSTR() const { return m_str.c_str(); }

  // <0, 0 or >0, as strcmp; CompareNoCase ignores ASCII case.
  int Compare(LPCTSTR psz) const;
  int CompareNoCase(LPCTSTR psz) const;

  int Find(TCHAR ch, int iStart = 0) const;
  int Find(LPCTSTR pszSub, int iStart = 0) const;
  int ReverseFind(TCHAR ch) const;

  CString Left(int nCount) const;
  CString Mid(int iFirst) const;
  CString Mid(int iFirst, int nCount) const;
  CString Right(int nCount) const;

  // Each gives the number of characters removed or replacements made.
  int Remove(TCHAR chRemove);
  int Replace(TCHAR chOld, TCHAR chNew);
  int Replace(LPCTSTR pszOld, LPCTSTR pszNew);

  // printf formatting; a CString argument stands for its text.
  template <typename... Args>
  void Format(LPCTSTR pszFormat, const Args&... args) {
    FormatText(pszFormat, FormatArgument(args)...);
  }

  // The string resource nID; FALSE (and the string unchanged) when there is none.
  BOOL LoadString(UINT nID);

  friend CString operator+(const CString& a, const CString& b);
  friend CString operator+(LPCTSTR a, const CString& b);
  friend CString operator+(const CString& a, TCHAR b);
  friend bool operator==(const CString& a, const CString& b) { return a.m_str == b.m_str; }
  friend bool operator==(const CString& a, LPCTSTR b) { return a.Compare(b) == 0; }
  friend bool operator==(LPCTSTR a, const CString& b) { return b.Compare(a) == 0; }
  friend bool operator!=(const CString& a, const CString& b) { return !(a == b); }
  friend bool operator!=(const CString& a, LPCTSTR b) { return !(a == b); }
  friend bool operator!=(LPCTSTR a, const CString& b) { return !(a == b); }
  friend bool operator<(const CString& a, const CString& b) { return a.m_str < b.m_str; }

  static LPCTSTR FormatArgument(const CString& str) { return str.GetString(); }
  template <typename T>
  static const T& FormatArgument(const T& value) {
    return value;
  }

 private:
  void FormatText(LPCTSTR pszFormat, ...);

  std::string m_str;
};

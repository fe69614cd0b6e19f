/*
 * Text kept in a std::string, where a null pointer gives empty text. FormatText measures the
 * result before writing it. LoadString leaves the text untouched when the resource does not load.
 */
#include <qymfc/str.h>

#include <cstdarg>
#include <cstdio>

#include <qymfc/resources.h>

CString::CString(LPCTSTR psz) : m_str(psz ? psz : "") {}

CString& CString::operator=(LPCTSTR psz) {
  m_str = psz ? psz : "";
  return *this;
}

void CString::FormatText(LPCTSTR pszFormat, ...) {
  va_list args;
  va_start(args, pszFormat);
  va_list copy;
  va_copy(copy, args);
  // The measuring pass reads a copy, because a va_list once read cannot be read again and args
  // must stay whole for the writing pass.
  const int length = std::vsnprintf(nullptr, 0, pszFormat, copy);
  va_end(copy);
  if (length < 0) {
    va_end(args);
    m_str.clear();
    return;
  }
  std::string text(static_cast<size_t>(length) + 1, '\0');
  std::vsnprintf(text.data(), text.size(), pszFormat, args);
  va_end(args);
  text.resize(static_cast<size_t>(length));
  m_str.swap(text);
}

BOOL CString::LoadString(UINT nID) {
  std::string text;
  if (!qymfc::res::LoadResourceString(nID, text)) return FALSE;
  m_str.swap(text);
  return TRUE;
}

CString operator+(const CString& a, const CString& b) {
  CString r(a);
  r.m_str += b.m_str;
  return r;
}

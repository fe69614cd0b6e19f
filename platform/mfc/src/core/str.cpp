#include <qymfc/str.h>

#include <strings.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include <qymfc/resources.h>

CString::CString(LPCTSTR psz) : m_str(psz ? psz : "") {}

CString::CString(LPCTSTR pch, int nLength) : m_str(pch ? std::string(pch, static_cast<size_t>(std::max(nLength, 0))) : "") {}

CString& CString::operator=(LPCTSTR psz) {
  m_str = psz ? psz : "";
  return *this;
}

int CString::Compare(LPCTSTR psz) const { return std::strcmp(m_str.c_str(), psz ? psz : ""); }

int CString::CompareNoCase(LPCTSTR psz) const { return strcasecmp(m_str.c_str(), psz ? psz : ""); }

int CString::Find(TCHAR ch, int iStart) const {
  if (iStart < 0 || iStart > GetLength()) return -1;
  const size_t at = m_str.find(ch, static_cast<size_t>(iStart));
  return at == std::string::npos ? -1 : static_cast<int>(at);
}

int CString::Find(LPCTSTR pszSub, int iStart) const {
  if (!pszSub || iStart < 0 || iStart > GetLength()) return -1;
  const size_t at = m_str.find(pszSub, static_cast<size_t>(iStart));
  return at == std::string::npos ? -1 : static_cast<int>(at);
}

int CString::ReverseFind(TCHAR ch) const {
  const size_t at = m_str.rfind(ch);
  return at == std::string::npos ? -1 : static_cast<int>(at);
}

CString CString::Left(int nCount) const {
  nCount = std::clamp(nCount, 0, GetLength());
  return CString(m_str.c_str(), nCount);
}

CString CString::Mid(int iFirst) const { return Mid(iFirst, GetLength()); }

CString CString::Mid(int iFirst, int nCount) const {
  iFirst = std::clamp(iFirst, 0, GetLength());
  nCount = std::clamp(nCount, 0, GetLength() - iFirst);
  return CString(m_str.c_str() + iFirst, nCount);
}

CString CString::Right(int nCount) const {
  nCount = std::clamp(nCount, 0, GetLength());
  return CString(m_str.c_str() + (GetLength() - nCount), nCount);
}

int CString::Remove(TCHAR chRemove) {
  const size_t before = m_str.size();
  m_str.erase(std::remove(m_str.begin(), m_str.end(), chRemove), m_str.end());
  return static_cast<int>(before - m_str.size());
}

int CString::Replace(TCHAR chOld, TCHAR chNew) {
  int count = 0;
  for (char& c : m_str)
    if (c == chOld) {
      c = chNew;
      ++count;
    }
  return count;
}

int CString::Replace(LPCTSTR pszOld, LPCTSTR pszNew) {
  const size_t oldLength = pszOld ? std::strlen(pszOld) : 0;
  if (oldLength == 0) return 0;
  const std::string replacement = pszNew ? pszNew : "";
  int count = 0;
  std::string out;
  size_t from = 0;
  for (size_t at; (at = m_str.find(pszOld, from)) != std::string::npos; from = at + oldLength) {
    out.append(m_str, from, at - from);
    out += replacement;
    ++count;
  }
  out.append(m_str, from, std::string::npos);
  m_str.swap(out);
  return count;
}

void CString::FormatText(LPCTSTR pszFormat, ...) {
  va_list args;
  va_start(args, pszFormat);
  va_list copy;
  va_copy(copy, args);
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

CString operator+(LPCTSTR a, const CString& b) {
  CString r(a);
  r.m_str += b.m_str;
  return r;
}

CString operator+(const CString& a, TCHAR b) {
  CString r(a);
  r.m_str += b;
  return r;
}

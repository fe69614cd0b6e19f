// Diagnostics of the class library: TRACE with or without a category. Each trace goes
// to standard error, with where it was made, as a debugger's output window shows it.
#pragma once

#include <win32/types.h>

#include <qymfc/str.h>

class CTraceCategory {
 public:
  explicit CTraceCategory(LPCTSTR pszCategoryName, UINT nStartingLevel = 0)
      : m_pszName(pszCategoryName), m_nLevel(nStartingLevel) {}
  LPCTSTR GetCategoryName() const { return m_pszName; }
  UINT GetLevel() const { return m_nLevel; }

 private:
  LPCTSTR m_pszName;
  UINT m_nLevel;
};

// The class library's own category for application messages.
extern const CTraceCategory traceAppMsg;

namespace qymfc::detail {

void TraceText(const char* file, int line, const CTraceCategory* category, UINT level, LPCTSTR format, ...);

struct Tracer {
  const char* file;
  int line;

  template <typename... Args>
  void operator()(LPCTSTR format, const Args&... args) const {
    TraceText(file, line, nullptr, 0, format, CString::FormatArgument(args)...);
  }
  template <typename... Args>
  void operator()(const CTraceCategory& category, UINT level, LPCTSTR format, const Args&... args) const {
    // A trace above the category's level is not written, as the class library's.
    if (level <= category.GetLevel())
      TraceText(file, line, &category, level, format, CString::FormatArgument(args)...);
  }
};

}  // namespace qymfc::detail

#define TRACE (::qymfc::detail::Tracer{__FILE__, __LINE__})

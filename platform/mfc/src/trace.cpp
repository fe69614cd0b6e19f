/*
 * Formats a trace message and hands it to the current front end. The message is labelled with the
 * source file's bare name and its line, as in "dlg.cpp(42)".
 */
#include <qymfc/trace.h>

#include <cstdarg>
#include <cstdio>
#include <string>

#include <window_system/front_end.h>

const CTraceCategory traceAppMsg("AppMsg");

namespace qymfc::detail {

void TraceText(const char* file, int line, const CTraceCategory* category, UINT level, LPCTSTR format, ...) {
  va_list args;
  va_start(args, format);
  va_list copy;
  va_copy(copy, args);
  const int length = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  // On a format error or an empty result, one byte is kept for the terminator and the writing pass
  // is skipped, so the text ends up empty.
  std::string text(length > 0 ? static_cast<size_t>(length) + 1 : 1, '\0');
  if (length > 0) std::vsnprintf(text.data(), text.size(), format, args);
  va_end(args);
  text.resize(length > 0 ? static_cast<size_t>(length) : 0);

  std::string name = file ? file : "";
  const size_t slash = name.find_last_of("/\\");
  if (slash != std::string::npos) name.erase(0, slash + 1);
  CurrentFrontEnd().Trace(name + "(" + std::to_string(line) + ")", category ? category->GetCategoryName() : nullptr,
                          level, text);
}

}  // namespace qymfc::detail

#include "wx_text.h"

#include <win32/stringapiset.h>

#include <window_system/utf8.h>

namespace qymfc::detail {

namespace {

// The characters of text when it is well-formed UTF-8. The toolkit's own reading lets
// encoded surrogates and code points past U+10FFFF through, and the native widgets then
// show nothing.
bool DecodeUtf8(const std::string& text, std::wstring& out) {
  size_t at = 0;
  char32_t point = 0;
  while (at < text.size()) {
    if (!NextUtf8(text, at, point)) return false;
    out.push_back(static_cast<wchar_t>(point));
  }
  return true;
}

std::wstring DecodeAnsi(const std::string& text) {
  const int size = static_cast<int>(text.size());
  const int units = MultiByteToWideChar(CP_ACP, 0, text.data(), size, nullptr, 0);
  std::u16string wide(units > 0 ? static_cast<size_t>(units) : 0, u'\0');
  if (units > 0 && MultiByteToWideChar(CP_ACP, 0, text.data(), size, wide.data(), units) == units)
    return std::wstring(wide.begin(), wide.end());  // a single-byte code page: no surrogates
  // Without the code page's conversion, each byte as the character of the same value.
  std::wstring bytes;
  for (char c : text) bytes.push_back(static_cast<unsigned char>(c));
  return bytes;
}

}  // namespace

wxString WindowText(const std::string& bytes) {
  std::wstring text;
  if (!DecodeUtf8(bytes, text)) text = DecodeAnsi(bytes);
  // The system's texts break their lines with CR LF; the widgets would show two breaks.
  std::wstring shown;
  for (size_t i = 0; i < text.size(); ++i)
    if (text[i] != L'\r' || i + 1 == text.size() || text[i + 1] != L'\n') shown.push_back(text[i]);
  return wxString(shown);
}

}  // namespace qymfc::detail

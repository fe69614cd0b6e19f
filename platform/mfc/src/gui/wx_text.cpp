#include "wx_text.h"

#include <win32/stringapiset.h>

namespace qymfc::detail {

namespace {

// The characters of text when it is well-formed UTF-8: no overlong forms, no encoded
// surrogates, nothing past U+10FFFF. The toolkit's own reading lets the last two through,
// and the native widgets then show nothing.
bool DecodeUtf8(const std::string& text, std::wstring& out) {
  size_t i = 0;
  while (i < text.size()) {
    const unsigned char lead = static_cast<unsigned char>(text[i]);
    size_t length = 1;
    char32_t point = lead, least = 0;
    if (lead >= 0x80) {
      if ((lead & 0xE0) == 0xC0) length = 2, point = lead & 0x1F, least = 0x80;
      else if ((lead & 0xF0) == 0xE0) length = 3, point = lead & 0x0F, least = 0x800;
      else if ((lead & 0xF8) == 0xF0) length = 4, point = lead & 0x07, least = 0x10000;
      else return false;
      if (text.size() - i < length) return false;
      for (size_t k = 1; k < length; ++k) {
        const unsigned char next = static_cast<unsigned char>(text[i + k]);
        if ((next & 0xC0) != 0x80) return false;
        point = (point << 6) | (next & 0x3F);
      }
      if (point < least || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) return false;
    }
    out.push_back(static_cast<wchar_t>(point));
    i += length;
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
  return wxString(text);
}

}  // namespace qymfc::detail

/*
 * Decodes UTF-8 one code point at a time. IsUtf8 walks a whole string with it.
 */
#include <window_system/utf8.h>

namespace qymfc::detail {

// Rejects truncated sequences, stray continuation bytes, overlong forms, surrogates and values
// above 0x10FFFF; at moves only on success. Example: 0xC3 0xA9 gives value 0x03, then
// (0x03<<6)|0x29 = 0xE9 ≥ 0x80, which is accepted. 0xC0 0x80 gives 0 < 0x80, which is rejected.
bool NextUtf8(const std::string& text, size_t& at, char32_t& point) {
  if (at >= text.size()) return false;
  const unsigned char lead = static_cast<unsigned char>(text[at]);
  size_t length = 1;
  char32_t value = lead, least = 0;
  if (lead >= 0x80) {
    if ((lead & 0xE0) == 0xC0) length = 2, value = lead & 0x1F, least = 0x80;
    else if ((lead & 0xF0) == 0xE0) length = 3, value = lead & 0x0F, least = 0x800;
    else if ((lead & 0xF8) == 0xF0) length = 4, value = lead & 0x07, least = 0x10000;
    else return false;
    if (text.size() - at < length) return false;
    for (size_t k = 1; k < length; ++k) {
      const unsigned char next = static_cast<unsigned char>(text[at + k]);
      if ((next & 0xC0) != 0x80) return false;
      value = (value << 6) | (next & 0x3F);
    }
    if (value < least || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return false;
  }
  point = value;
  at += length;
  return true;
}

bool IsUtf8(const std::string& text) {
  size_t at = 0;
  char32_t point;
  while (at < text.size())
    if (!NextUtf8(text, at, point)) return false;
  // The empty string counts as valid.
  return true;
}

}  // namespace qymfc::detail

// Well-formed UTF-8, as the layer's texts are when they are UTF-8: no overlong forms, no
// encoded surrogates, nothing past U+10FFFF, no sequence cut short.
#pragma once

#include <cstddef>
#include <string>

namespace qymfc::detail {

// The character that starts at text[at], and at moved past it; false, with at left alone,
// when no well-formed character starts there.
bool NextUtf8(const std::string& text, size_t& at, char32_t& point);

bool IsUtf8(const std::string& text);

}  // namespace qymfc::detail

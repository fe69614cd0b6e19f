// Inside the class library: the little-endian fields of a resource's bytes, read in turn
// without running past its end. A read that does not fit fails and moves nothing.
#pragma once

#include <cstddef>
#include <string>

#include <win32/types.h>

namespace qymfc::detail {

class ResourceReader {
 public:
  ResourceReader(const void* data, size_t size) : m_data(static_cast<const BYTE*>(data)), m_size(data ? size : 0) {}

  bool Byte(BYTE& value) {
    if (Left() < 1) return false;
    value = m_data[m_pos++];
    return true;
  }

  bool Word(WORD& value) {
    if (Left() < 2) return false;
    value = static_cast<WORD>(m_data[m_pos] | m_data[m_pos + 1] << 8);
    m_pos += 2;
    return true;
  }

  bool Short(short& value) {
    WORD word = 0;
    if (!Word(word)) return false;
    value = static_cast<short>(word);
    return true;
  }

  bool Dword(DWORD& value) {
    if (Left() < 4) return false;
    value = 0;
    for (int i = 3; i >= 0; --i) value = value << 8 | m_data[m_pos + static_cast<size_t>(i)];
    m_pos += 4;
    return true;
  }

  // UTF-16 units up to a zero unit, which is read too.
  bool Text(std::u16string& text) {
    const size_t start = m_pos;
    text.clear();
    for (WORD unit = 0;;) {
      if (!Word(unit)) {
        m_pos = start;
        return false;
      }
      if (unit == 0) return true;
      text.push_back(static_cast<char16_t>(unit));
    }
  }

  // A text of count units, without a terminating zero.
  bool Counted(size_t count, std::u16string& text) {
    if (Left() / 2 < count) return false;
    text.clear();
    for (WORD unit = 0; count > 0; --count) {
      Word(unit);
      text.push_back(static_cast<char16_t>(unit));
    }
    return true;
  }

  bool Skip(size_t bytes) {
    if (Left() < bytes) return false;
    m_pos += bytes;
    return true;
  }

  // To the next DWORD boundary from the start of the data.
  bool AlignDword() { return Skip((4 - m_pos % 4) % 4); }

  size_t Left() const { return m_size - m_pos; }
  const BYTE* Here() const { return m_data + m_pos; }

 private:
  const BYTE* m_data;
  size_t m_size;
  size_t m_pos = 0;
};

}  // namespace qymfc::detail

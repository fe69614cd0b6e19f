// Reading a compiled resource file (.res).
#include "resource_image.h"

#include <cstring>

namespace qywin32 {

namespace {

constexpr size_t kFixedHeaderFields = 16;                        // DataVersion .. Characteristics
constexpr size_t kLeastHeader = 8 + 4 + 4 + kFixedHeaderFields;  // a numbered type and name
constexpr WORD kOrdinalMark = 0xFFFF;

size_t AlignDword(size_t offset) { return (offset + 3) & ~static_cast<size_t>(3); }

// The little-endian fields of a header of size bytes.
class HeaderReader {
 public:
  HeaderReader(const BYTE* at, size_t size) : m_at(at), m_size(size) {}

  bool Word(WORD& value) {
    if (m_size - m_pos < sizeof value) return false;
    value = static_cast<WORD>(m_at[m_pos] | m_at[m_pos + 1] << 8);
    m_pos += sizeof value;
    return true;
  }

  bool Dword(DWORD& value) {
    WORD low = 0, high = 0;
    if (!Word(low) || !Word(high)) return false;
    value = static_cast<DWORD>(low) | static_cast<DWORD>(high) << 16;
    return true;
  }

  // 0xFFFF and a number, or a name that ends in a zero unit, inside the header.
  bool Id(ResourceId& id) {
    WORD first = 0;
    if (!Word(first)) return false;
    if (first == kOrdinalMark) return Word(id.ordinal);
    id.isName = true;
    for (WORD unit = first; unit != 0;) {
      id.name.push_back(static_cast<char16_t>(unit));
      if (!Word(unit)) return false;
    }
    return true;
  }

  void Skip(size_t bytes) { m_pos += bytes; }
  void Align() { m_pos = AlignDword(m_pos); }
  size_t Position() const { return m_pos; }

 private:
  const BYTE* m_at;
  size_t m_size;
  size_t m_pos = 0;
};

bool IsEmptyEntry(const HRSRC__& r) {
  return r.size == 0 && !r.type.isName && r.type.ordinal == 0 && !r.name.isName && r.name.ordinal == 0;
}

}  // namespace

ResourceImage::ResourceImage(const BYTE* bytes, size_t size) {
  if (!Read(bytes, size)) m_resources.clear();
}

bool ResourceImage::Read(const BYTE* bytes, size_t size) {
  if (bytes == nullptr || size == 0) return false;
  bool first = true;
  size_t offset = 0;
  while (offset < size) {
    // The section may hold several files one after the other; each starts with the empty
    // entry, which holds no resource.
    HeaderReader prefix(bytes + offset, size - offset);
    DWORD dataSize = 0, headerSize = 0;
    if (!prefix.Dword(dataSize) || !prefix.Dword(headerSize)) return false;
    if (headerSize < kLeastHeader || headerSize > size - offset) return false;

    HeaderReader header(bytes + offset, headerSize);
    HRSRC__ entry;
    header.Skip(8);  // the two sizes
    if (!header.Id(entry.type) || !header.Id(entry.name)) return false;
    header.Align();
    if (header.Position() + kFixedHeaderFields != headerSize) return false;
    header.Skip(6);  // DataVersion, MemoryFlags
    header.Word(entry.language);

    const size_t dataOffset = offset + headerSize;
    if (dataSize > size - dataOffset) return false;
    entry.data = bytes + dataOffset;
    entry.size = dataSize;
    if (first && !IsEmptyEntry(entry)) return false;
    first = false;
    if (!IsEmptyEntry(entry)) m_resources.push_back(std::move(entry));
    // The padding after the last resource's data may be missing at the end of the file.
    offset = AlignDword(dataOffset + dataSize);
  }
  return true;
}

}  // namespace qywin32

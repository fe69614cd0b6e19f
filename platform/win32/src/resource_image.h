// Inside the Win32 layer: the resources of a compiled resource file (.res), the form in
// which the build links them into the executable.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include <win32/types.h>

namespace qywin32 {

// A resource's type or name: a number, or a name as the file spells it.
struct ResourceId {
  bool isName = false;
  WORD ordinal = 0;
  std::u16string name;
};

}  // namespace qywin32

// One resource of an image; FindResourceA hands out its address.
struct HRSRC__ {
  qywin32::ResourceId type;
  qywin32::ResourceId name;
  WORD language = 0;
  const BYTE* data = nullptr;
  DWORD size = 0;
};

namespace qywin32 {

// The resources of a .res image, which the caller keeps in place while the image is used.
// The file is a sequence of entries, each a header (DataSize, HeaderSize, TYPE, NAME,
// DataVersion, MemoryFlags, LanguageId, Version, Characteristics) and its data, both
// starting on a DWORD boundary; the first is the empty entry that marks a 32-bit file.
// An image that breaks any of that holds no resources at all, as a damaged executable
// gives none.
class ResourceImage {
 public:
  ResourceImage(const BYTE* bytes, size_t size);

  const std::vector<HRSRC__>& Resources() const { return m_resources; }

 private:
  bool Read(const BYTE* bytes, size_t size);

  std::vector<HRSRC__> m_resources;
};

}  // namespace qywin32

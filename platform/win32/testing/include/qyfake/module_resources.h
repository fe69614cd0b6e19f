// Test hook of the Win32 layer: resources of a test's own in place of the executable's.
// ResFile puts the bytes of a .res file together; while a ModuleResources exists,
// FindResourceA finds its resources instead of the ones linked into the executable.
#pragma once

#include <string>
#include <vector>

#include <win32/types.h>

namespace qyfake {

// A resource's type or name: a number, or a name (resource compilers store names in
// upper case). Either converts implicitly, so that a table reads 5 or u"LAYOUT".
struct ResName {
  ResName(int number) : ordinal(static_cast<WORD>(number)) {}
  ResName(const char16_t* text) : isName(true), name(text) {}
  bool isName = false;
  WORD ordinal = 0;
  std::u16string name;
};

class ResFile {
 public:
  ResFile();  // the empty entry that starts every file

  // An entry laid out as a resource compiler writes it, its data padded to a DWORD.
  ResFile& Add(const ResName& type, const ResName& name, const std::vector<BYTE>& data,
               WORD language = 0x0409);

  const std::vector<BYTE>& Bytes() const { return m_bytes; }

 private:
  std::vector<BYTE> m_bytes;
};

class ModuleResources {
 public:
  explicit ModuleResources(std::vector<BYTE> res);
  ~ModuleResources();
  ModuleResources(const ModuleResources&) = delete;
  ModuleResources& operator=(const ModuleResources&) = delete;

 private:
  struct Image;
  Image* m_image;
};

}  // namespace qyfake

// Resources of a test's own.
#include <qyfake/module_resources.h>

#include "module_resources.h"

namespace qyfake {

namespace {

void PutWord(std::vector<BYTE>& out, WORD value) {
  out.push_back(static_cast<BYTE>(value & 0xFF));
  out.push_back(static_cast<BYTE>(value >> 8));
}

void PutDword(std::vector<BYTE>& out, DWORD value) {
  PutWord(out, static_cast<WORD>(value & 0xFFFF));
  PutWord(out, static_cast<WORD>(value >> 16));
}

void PutName(std::vector<BYTE>& out, const ResName& id) {
  if (!id.isName) {
    PutWord(out, 0xFFFF);
    PutWord(out, id.ordinal);
    return;
  }
  for (char16_t unit : id.name) PutWord(out, static_cast<WORD>(unit));
  PutWord(out, 0);
}

void PadToDword(std::vector<BYTE>& out) {
  while (out.size() % 4 != 0) out.push_back(0);
}

}  // namespace

ResFile::ResFile() { Add(0, 0, {}, 0); }

ResFile& ResFile::Add(const ResName& type, const ResName& name, const std::vector<BYTE>& data, WORD language) {
  std::vector<BYTE> names;
  PutName(names, type);
  PutName(names, name);
  PadToDword(names);
  PutDword(m_bytes, static_cast<DWORD>(data.size()));
  PutDword(m_bytes, static_cast<DWORD>(8 + names.size() + 16));
  m_bytes.insert(m_bytes.end(), names.begin(), names.end());
  PutDword(m_bytes, 0);      // DataVersion
  PutWord(m_bytes, 0x0030);  // MemoryFlags: movable, pure
  PutWord(m_bytes, language);
  PutDword(m_bytes, 0);  // Version
  PutDword(m_bytes, 0);  // Characteristics
  m_bytes.insert(m_bytes.end(), data.begin(), data.end());
  PadToDword(m_bytes);
  return *this;
}

struct ModuleResources::Image {
  explicit Image(std::vector<BYTE> res) : bytes(std::move(res)), image(bytes.data(), bytes.size()) {}
  std::vector<BYTE> bytes;
  qywin32::ResourceImage image;
};

ModuleResources::ModuleResources(std::vector<BYTE> res) : m_image(new Image(std::move(res))) {
  qywin32::InstallModuleResources(&m_image->image);
}

ModuleResources::~ModuleResources() {
  qywin32::InstallModuleResources(nullptr);
  delete m_image;
}

}  // namespace qyfake

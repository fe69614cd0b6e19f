// The firmware image with its cells in view, and a temporary file for loads from a path.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "prgfileupdater.h"

namespace qyfuzz {

class ImageProbe : public PrgFileUpdater {
 public:
  ImageProbe(int nMode, int nSize) : PrgFileUpdater(nMode, nSize) {}
  const std::vector<uint32_t>& Cells() const { return m_memory; }
};

// One file per process, rewritten for every input and removed when the process exits.
inline const std::string& WriteInputFile(const uint8_t* data, size_t size) {
  static const struct InputFile {
    std::string path = "/tmp/qy-fuzz-input-" + std::to_string(::getpid());
    ~InputFile() { ::unlink(path.c_str()); }
  } file;
  std::ofstream(file.path, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  return file.path;
}

// The first difference between two images, for the message of a broken property.
inline size_t FirstDifference(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
  size_t i = 0;
  while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
  return i;
}

}  // namespace qyfuzz

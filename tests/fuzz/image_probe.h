// The firmware image with its cells in view, and a temporary file for loads from a path.
#pragma once

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "prgfileupdater.h"
#include "qytest/temp_folder.h"

namespace qyfuzz {

class ImageProbe : public PrgFileUpdater {
 public:
  ImageProbe(int nMode, int nSize) : PrgFileUpdater(nMode, nSize) {}
  const std::vector<uint32_t>& Cells() const { return m_memory; }
};

// One file per process, rewritten for every input and removed with its folder when the
// process exits.
inline const std::string& WriteInputFile(const uint8_t* data, size_t size) {
  static const qytest::TempFolder folder("qy-fuzz");
  static const std::string path = folder.File("input");
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  return path;
}

// The first difference between two images, for the message of a broken property.
inline size_t FirstDifference(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
  size_t i = 0;
  while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
  return i;
}

}  // namespace qyfuzz

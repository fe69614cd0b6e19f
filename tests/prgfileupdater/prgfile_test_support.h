// Shared pieces of the firmware image tests: a view into the image, the fixed dump file,
// and quoting for an outside tool's command line. Temporary files: qytest/temp_folder.h.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "prgfileupdater.h"
#include "qytest/child_process.h"
#include "qytest/temp_folder.h"

namespace prgtest {

constexpr int kImageSize = 148480;  // the updater's image: 580 pages of 256 bytes

// The image as the updater builds it, with its cells and token stream in view.
class PrgFileProbe : public PrgFileUpdater {
 public:
  explicit PrgFileProbe(int nMode = 0, int nSize = kImageSize) : PrgFileUpdater(nMode, nSize) {}
  const std::vector<uint32_t>& Tokens() const { return m_tokens; }
  const std::vector<uint32_t>& Cells() const { return m_memory; }
  void SetCell(size_t nAddress, uint32_t nValue) { m_memory.at(nAddress) = nValue; }
  int Mode() const { return m_nMode; }
};

inline std::vector<uint32_t> BlankImage() { return std::vector<uint32_t>(kImageSize, 0xFF); }

// Every load rewrites the dump into this folder when it exists; create it when we may.
inline bool DumpFolderReady() {
  std::error_code ignored;
  const std::filesystem::path folder = std::filesystem::path(PrgFileUpdater::kDumpPath).parent_path();
  std::filesystem::create_directories(folder, ignored);
  return std::filesystem::is_directory(folder);
}

inline std::string Quoted(const std::string& text) {
  std::string quoted = "'";
  for (const char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// Lays a table of expected cells over a blank image: {address, bytes}.
struct Section {
  uint32_t nAddress;
  std::vector<uint8_t> bytes;
};

inline std::vector<uint32_t> ImageOf(const std::vector<Section>& sections) {
  std::vector<uint32_t> image = BlankImage();
  for (const Section& section : sections)
    for (size_t i = 0; i < section.bytes.size(); ++i) image.at(section.nAddress + i) = section.bytes[i];
  return image;
}

// Addresses of the cells where two images differ, the first few only, for readable failures.
inline std::string FirstDifferences(const std::vector<uint32_t>& actual, const std::vector<uint32_t>& expected) {
  std::ostringstream out;
  if (actual.size() != expected.size()) return "sizes differ";
  int shown = 0;
  for (size_t i = 0; i < actual.size() && shown < 8; ++i) {
    if (actual[i] == expected[i]) continue;
    out << std::hex << "[0x" << i << "] is 0x" << actual[i] << ", expected 0x" << expected[i] << "; ";
    ++shown;
  }
  return out.str();
}

}  // namespace prgtest

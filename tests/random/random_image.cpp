#include "random_image.h"

#include <cstdio>
#include <set>

namespace qyrandom {
namespace {

int Pick(std::mt19937_64& rng, int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); }

// A page that an update writes: at least one cell other than 0xFF.
std::string WrittenPage(std::mt19937_64& rng) {
  std::string page(kPageSize, '\xFF');
  switch (Pick(rng, 0, 5)) {
    case 0: {  // a few cells in a blank page, 0x00 among their values
      for (int n = Pick(rng, 1, 8); n > 0; --n) page[Pick(rng, 0, kPageSize - 1)] = static_cast<char>(Pick(rng, 0, 0xFE));
      break;
    }
    case 1:  // nothing but 0x00: not blank, so written
      page.assign(kPageSize, '\0');
      break;
    case 2: {  // data, then a blank tail
      const int used = Pick(rng, 1, kPageSize - 1);
      for (int i = 0; i < used; ++i) page[i] = static_cast<char>(Pick(rng, 0, 0xFF));
      page[0] = static_cast<char>(Pick(rng, 0, 0xFE));
      break;
    }
    default: {  // full, with plenty of 0x00 and 0xFF
      for (char& c : page) {
        const int roll = Pick(rng, 0, 99);
        c = static_cast<char>(roll < 15 ? 0xFF : roll < 25 ? 0x00 : Pick(rng, 0, 0xFF));
      }
      page[Pick(rng, 0, kPageSize - 1)] = static_cast<char>(Pick(rng, 0, 0xFE));
      break;
    }
  }
  return page;
}

// How one file spells its lines; chosen once per file.
struct Style {
  const char* lineEnd;
  bool lowerCase;
  int maxPerLine;
};

std::string ByteText(std::mt19937_64& rng, const Style& style, unsigned char value) {
  char buf[8];
  const int roll = Pick(rng, 0, 49);
  if (roll == 0) {
    std::snprintf(buf, sizeof buf, "0x%02X", value);
  } else if (roll == 1) {
    std::snprintf(buf, sizeof buf, "%X", value);  // one digit for values below 0x10
  } else {
    std::snprintf(buf, sizeof buf, style.lowerCase ? "%02x" : "%02X", value);
  }
  return buf;
}

std::string AddressLine(std::mt19937_64& rng, const Style& style, int address) {
  char buf[32];
  switch (Pick(rng, 0, 5)) {
    case 0: std::snprintf(buf, sizeof buf, "@%X", address); break;
    case 1: std::snprintf(buf, sizeof buf, "@%06x", address); break;
    case 2: std::snprintf(buf, sizeof buf, "@ %X", address); break;
    case 3: std::snprintf(buf, sizeof buf, "@0x%X", address); break;
    default: std::snprintf(buf, sizeof buf, "@%04X", address); break;
  }
  return std::string(buf) + style.lineEnd;
}

// Data lines for `bytes`, laid from wherever the reader's current address stands.
void DataLines(std::mt19937_64& rng, const Style& style, const std::string& bytes, std::string& text) {
  size_t at = 0;
  while (at < bytes.size()) {
    const size_t count = std::min<size_t>(bytes.size() - at, static_cast<size_t>(Pick(rng, 1, style.maxPerLine)));
    std::string line;
    for (size_t i = 0; i < count; ++i) {
      if (i > 0) line += Pick(rng, 0, 19) == 0 ? "\t" : Pick(rng, 0, 19) == 0 ? "  " : " ";
      line += ByteText(rng, style, static_cast<unsigned char>(bytes[at + i]));
    }
    if (Pick(rng, 0, 29) == 0) line += " ";  // trailing blank
    text += line + style.lineEnd;
    at += count;
  }
}

std::string LayOut(std::mt19937_64& rng, const std::map<int, std::string>& pages) {
  static const char* const kLineEnds[] = {"\n", "\r\n"};
  const Style style{kLineEnds[Pick(rng, 0, 1)], Pick(rng, 0, 3) == 0, Pick(rng, 1, 48)};
  std::string text;
  for (const auto& [address, cells] : pages) {
    if (Pick(rng, 0, 9) == 0) text += style.lineEnd;                           // an empty line
    if (Pick(rng, 0, 9) == 0) text += std::string("q") + style.lineEnd;        // skipped anywhere
    // Page 0 comes first: its bytes need no '@' line (an address of 0xFF or below could
    // not be written as one anyway).
    if (address == 0) {
      DataLines(rng, style, cells, text);
      continue;
    }
    if (Pick(rng, 0, 2) != 0) {
      text += AddressLine(rng, style, address);
      DataLines(rng, style, cells, text);
      continue;
    }
    // Only the runs of cells other than 0xFF, each behind an '@' line of its own.
    for (int i = 0; i < kPageSize;) {
      if (cells[i] == '\xFF') {
        ++i;
        continue;
      }
      int end = i;
      while (end < kPageSize && cells[end] != '\xFF') ++end;
      text += AddressLine(rng, style, address + i);
      DataLines(rng, style, cells.substr(i, end - i), text);
      i = end;
    }
  }
  switch (Pick(rng, 0, 3)) {
    case 0: break;                                       // no 'q' at all
    case 1: text += "q"; break;                          // the last line without its end
    default: text += std::string("q") + style.lineEnd;
  }
  // Editors on Windows often save the UTF-8 byte-order mark in front.
  if (Pick(rng, 0, 3) == 0) text.insert(0, "\xEF\xBB\xBF");
  return text;
}

}  // namespace

std::vector<int> RandomImage::WrittenPages() const {
  std::vector<int> out;
  for (const auto& [address, cells] : pages)
    if (cells.find_first_not_of('\xFF') != std::string::npos) out.push_back(address);
  return out;
}

std::string RandomImage::Cells() const {
  std::string cells(kImageSize, '\xFF');
  for (const auto& [address, page] : pages) cells.replace(static_cast<size_t>(address), page.size(), page);
  return cells;
}

RandomImage MakeRandomImage(std::mt19937_64& rng, int maxPages) {
  RandomImage image;
  std::set<int> indices;
  if (Pick(rng, 0, 6) == 0) indices.insert(0);
  if (Pick(rng, 0, 6) == 0) indices.insert(kPageCount - 1);
  for (int want = Pick(rng, 1, maxPages); static_cast<int>(indices.size()) < want;)
    indices.insert(Pick(rng, 0, kPageCount - 1));
  for (int index : indices) image.pages[index * kPageSize] = WrittenPage(rng);
  // Pages of nothing but 0xFF are in the file and must never be sent.
  for (int n = Pick(rng, 0, 2); n > 0; --n) image.pages.emplace(Pick(rng, 0, kPageCount - 1) * kPageSize, std::string(kPageSize, '\xFF'));
  image.text = LayOut(rng, image.pages);
  return image;
}

std::string ExpectedHostStream(const RandomImage& image, const std::string& guardWord, bool firmwareFallback) {
  std::string stream = "*VER*GFW*ERF ";
  for (int address : image.WrittenPages()) {
    char argument[8];
    std::snprintf(argument, sizeof argument, "%.6X", static_cast<unsigned>(address));
    stream += std::string("*ADD") + argument + "*FLA" + image.pages.at(address);
  }
  stream += "*GCK";
  if (firmwareFallback) stream += "*GFW";
  return stream + "*UPD" + guardWord;
}

}  // namespace qyrandom

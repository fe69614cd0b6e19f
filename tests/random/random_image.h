// Random firmware images and the firmware text that describes each: sparse pages, 0x00
// and 0xFF bytes, pages of nothing but 0xFF, and the many ways the text may be laid out.
#pragma once

#include <map>
#include <random>
#include <string>
#include <vector>

namespace qyrandom {

constexpr int kImageSize = 148480;
constexpr int kPageSize = 256;
constexpr int kPageCount = kImageSize / kPageSize;

struct RandomImage {
  std::map<int, std::string> pages;  // page address -> its 256 cells; absent pages are blank
  std::string text;                  // the firmware file that sets exactly these cells

  // The pages an update writes: those with a cell other than 0xFF, in rising order.
  std::vector<int> WrittenPages() const;
  // All kImageSize cells, 0xFF where nothing is set.
  std::string Cells() const;
};

// At least one page holds a byte other than 0xFF, so the image is always usable.
RandomImage MakeRandomImage(std::mt19937_64& rng, int maxPages);

// The bytes an update of this image puts on the line, in order, when every exchange
// goes as planned; `firmwareFallback` inserts the "*GFW" that follows a "*GCK" the device
// does not support.
std::string ExpectedHostStream(const RandomImage& image, const std::string& guardWord, bool firmwareFallback);

}  // namespace qyrandom

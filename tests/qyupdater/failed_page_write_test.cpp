// One byte of a page whose write fails while the next goes through: the walk goes on with
// the rest of the page, and the device's checksum decides the outcome.
#include <gtest/gtest.h>

#include "update_test_support.h"

namespace qytest {
namespace {

struct FailedByte {
  const char* name;
  size_t page;  // of TwoPages()
  size_t byte;
  const char* next;  // what the walk sends after the page
};

const FailedByte kFailedBytes[] = {
    {"FirstOfAPage", 0, 0, "*ADD"},
    {"InsideAPage", 0, 100, "*ADD"},
    {"NextToLastOfTheLastPage", 1, 254, "*GCK"},
    {"LastOfTheLastPage", 1, 255, "*GCK"},
};

void PrintTo(const FailedByte& f, std::ostream* os) { *os << f.name; }

class FailedPageWrite : public ::testing::TestWithParam<FailedByte> {};

TEST_P(FailedPageWrite, LeavesTheRestOfThePageAndTheChecksumDecides) {
  const FailedByte& f = GetParam();
  // Everything the updater writes before the page, the probe included.
  std::string before = "*VER*GFW*ERF *ADD004400*FLA";
  if (f.page == 1) before += TwoPages()[0].second + "*ADD010000*FLA";
  Scenario s = OneDevice();
  s.ports[0].failWriteAfter = static_cast<int>(before.size() + f.byte);
  const Outcome o = RunScenario(s);

  std::string page = TwoPages()[f.page].second;
  page.erase(f.byte, 1);
  std::string line;
  for (const auto& w : o.writes[0]) line += w.bytes;
  ASSERT_GE(line.size(), before.size() + page.size() + 4);
  EXPECT_EQ(line.substr(0, before.size()), before);
  EXPECT_EQ(line.substr(before.size(), page.size()), page);
  EXPECT_EQ(line.substr(before.size() + page.size(), 4), f.next);
  EXPECT_NE(line.find("*GCK"), std::string::npos);

  // The failed byte counts as sent: the updater's checksum is the image's; the device,
  // which never got it, disagrees.
  EXPECT_EQ(o.crcText, ChecksumText());
  for (const std::string& crc : o.devices[0].crcAnswered) EXPECT_NE(crc, ChecksumText());
  EXPECT_FALSE(o.Committed());
  EXPECT_EQ(o.exitCode, 1);
  ASSERT_FALSE(o.BoxTexts().empty());
  EXPECT_EQ(o.BoxTexts().back(), "There was a problem with the update");
}

INSTANTIATE_TEST_SUITE_P(Table, FailedPageWrite, ::testing::ValuesIn(kFailedBytes),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qytest

// Page access: the blank test, each page form by mode, the rows, the page count, the used
// range and the copy. The cells are set directly; nothing here loads a file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "prgfile_test_support.h"

namespace {

using prgtest::kImageSize;
using prgtest::PrgFileProbe;

// Concatenates count copies of piece; a count of 0 or less gives "".
std::string Repeat(const std::string& piece, int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += piece;
  return text;
}

// Writes values to consecutive cells from nAddress through SetCell.
void Fill(PrgFileProbe& image, size_t nAddress, const std::vector<uint32_t>& values) {
  for (size_t i = 0; i < values.size(); ++i) image.SetCell(nAddress + i, values[i]);
}

std::vector<uint32_t> ZeroToFifteen() {
  std::vector<uint32_t> values;
  for (uint32_t i = 0; i < 16; ++i) values.push_back(i);
  return values;
}

// One IsBlank case: cells to set first, the range, and the expected return (1 blank, 0 not).
struct BlankCase {
  const char* name;
  std::vector<std::pair<size_t, uint32_t>> cells;
  int nStart;
  int nLength;
  int blank;
};

// PastEndIsBlankUnread shows that a range running past the 148480-cell end reports blank without
// looking at its cells, while the last page read in place (148224 + 256) is checked.
const BlankCase kBlankCases[] = {
    {"FreshImage", {}, 0, 256, 1},
    {"OneByteSet", {{0x4410, 0x00}}, 0x4400, 256, 0},
    {"ByteJustBeforeRange", {{0x43FF, 0x12}}, 0x4400, 256, 1},
    {"ByteJustAfterRange", {{0x4500, 0x12}}, 0x4400, 256, 1},
    {"LastPageReadWhole", {{148479, 0x01}}, 148224, 256, 0},
    {"PastEndIsBlankUnread", {{148400, 0x01}, {148479, 0x01}}, 148400, 256, 1},
    {"StartAtEndIsBlank", {}, 148480, 256, 1},
    {"LengthZeroIsBlank", {{0x4400, 0x01}}, 0x4400, 0, 1},
    {"LengthZeroAtEndIsBlank", {}, 148480, 0, 1},
    {"FFFromFileIsBlank", {{0x4400, 0xFF}, {0x4401, 0xFF}}, 0x4400, 256, 1},
    {"ValueFEIsData", {{0x44FF, 0xFE}}, 0x4400, 256, 0},
};

class BlankTest : public testing::TestWithParam<BlankCase> {};

TEST_P(BlankTest, SaysWhetherEveryCellIsFF) {
  PrgFileProbe image;
  for (const auto& [nAddress, nValue] : GetParam().cells) image.SetCell(nAddress, nValue);
  EXPECT_EQ(image.IsBlank(GetParam().nStart, GetParam().nLength), GetParam().blank);
}

INSTANTIATE_TEST_SUITE_P(Ranges, BlankTest, testing::ValuesIn(kBlankCases),
                         [](const testing::TestParamInfo<BlankCase>& info) { return info.param.name; });

struct FormCase {
  const char* name;
  int nMode;
  int nAddress;
  std::string expected;
};

const std::string kZeroToFifteenHex = "000102030405060708090A0B0C0D0E0F";

// The trailing four hex digits are the 16-bit sum written low byte first. AddressedLine sums 0x01
// + 0x23 + 0x45 + (0 + 1 + ... + 15) = 0xE1, giving "E100". In AddressedLineLargestSum, 19 bytes
// of 0xFF make 0x12ED, giving "ED12". In DataLineRowPastEnd, eight set cells plus eight blank ones
// sum to 0x0D04.
const FormCase kFormCases[] = {
    {"AddressedLine", 1, 0x012345, "012345" + kZeroToFifteenHex + "E100"},
    {"AddressedLineBlank", 1, 0x012300, "012300" + Repeat("FF", 16) + "1410"},
    {"DataLine", 2, 0x012345, kZeroToFifteenHex + "7800"},
    {"DataLineBlank", 2, 0x000100, Repeat("FF", 16) + "F00F"},
    // Beyond the image the fixed-size forms read blank cells; the sums still fit 16 bits.
    {"AddressedLineLargestSum", 1, 0xFFFFFF, Repeat("FF", 19) + "ED12"},
    {"DataLineRowPastEnd", 2, 148472, "AABBCCDDEEFF0011" + Repeat("FF", 8) + "040D"},
};

class PageForm : public testing::TestWithParam<FormCase> {};

TEST_P(PageForm, ReplacesTheOutputWithTheLine) {
  PrgFileProbe image(GetParam().nMode);
  Fill(image, 0x012345, ZeroToFifteen());
  Fill(image, 148472, {0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF, 0x00, 0x11});
  // Starts from "previous" to show these forms replace the output string rather than append to it.
  std::string szPage = "previous";
  image.GetPage(szPage, GetParam().nAddress);
  EXPECT_EQ(szPage, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Modes, PageForm, testing::ValuesIn(kFormCases),
                         [](const testing::TestParamInfo<FormCase>& info) { return info.param.name; });

// Modes 3 and 4 give 256 raw bytes, each cell's value as one char, replacing the previous content.
TEST(RawPage, ModesThreeAndFourGiveTheSameTwoHundredFiftySixBytes) {
  for (const int nMode : {3, 4}) {
    SCOPED_TRACE(nMode);
    PrgFileProbe image(nMode);
    Fill(image, 0x4400, {0x00, 0x80, 0xFF, 0x7F, 0x00});
    std::string szPage = "previous";
    image.GetPage(szPage, 0x4400);
    ASSERT_EQ(szPage.size(), 256u);
    EXPECT_EQ(szPage.substr(0, 6), std::string("\x00\x80\xFF\x7F\x00\xFF", 6));
    EXPECT_EQ(szPage.substr(6), std::string(250, '\xFF'));
  }
}

TEST(RawPage, EveryCellOfEveryPage) {
  PrgFileProbe image(3);
  // The pattern differs from page to page, so a page read from the wrong offset would not match.
  for (size_t i = 0; i < static_cast<size_t>(kImageSize); ++i) image.SetCell(i, (i * 7 + i / 256) & 0xFF);
  std::string szPage;
  for (int nAddress = 0; nAddress < kImageSize; nAddress += 256) {
    image.GetPage(szPage, nAddress);
    ASSERT_EQ(szPage.size(), 256u);
    for (int i = 0; i < 256; ++i)
      ASSERT_EQ(static_cast<uint8_t>(szPage[i]), image.Cells()[nAddress + i]) << nAddress + i;
  }
}

// These modes ignore the address 0 and append to "kept" a dump of the whole image: 148480 cells at
// three characters each, plus one '\r' per 16 cells (9280), make 454720.
TEST(HexDump, DefaultModesAppendTheWholeImageFromZero) {
  for (const int nMode : {0, 5, 6, -1}) {
    SCOPED_TRACE(nMode);
    PrgFileProbe image(nMode);
    Fill(image, 0, {0x00, 0xAB});
    std::string szDump = "kept";
    image.GetPage(szDump, 0);
    ASSERT_EQ(szDump.size(), 4u + 454720u);
    EXPECT_EQ(szDump.substr(0, 4 + 49), "kept00 AB " + Repeat("FF ", 14) + "\r");
    EXPECT_EQ(std::count(szDump.begin(), szDump.end(), '\r'), 9280);
    EXPECT_EQ(szDump.substr(szDump.size() - 4), "FF \r");
  }
}

TEST(HexDump, DefaultFormFromAboveZeroStopsAtTheImageEnd) {
  PrgFileProbe image(0);
  std::string szDump;
  // From 148224 the dump covers the last 256 cells as 16 rows; from the image end it adds nothing.
  image.GetPage(szDump, 148224);
  EXPECT_EQ(szDump, Repeat(Repeat("FF ", 16) + "\r", 16));
  szDump.clear();
  image.GetPage(szDump, 148480);
  EXPECT_EQ(szDump, "");
}

TEST(HexDump, RowBreaksFollowAbsoluteAddresses) {
  PrgFileProbe image;
  std::string szDump = ">";
  // Starting at cell 8 with length 16, the '\r' falls after cell 15, and none follows cell 23,
  // which does not end a row.
  image.DumpHex(szDump, 8, 16);
  EXPECT_EQ(szDump, std::string(">") + Repeat("FF ", 8) + "\r" + Repeat("FF ", 8));
}

struct RowsCase {
  const char* name;
  int nStart;
  int nLength;
  size_t nRows;
};

class Rows : public testing::TestWithParam<RowsCase> {};

// Each row is 16 fields of "XX," plus '\r', 49 characters, and any previous content is replaced.
// Twenty cells from 0 make 2 rows, and 5 cells from 148470 make 1.
TEST_P(Rows, WholeRowsOfSixteenCells) {
  PrgFileProbe image;
  Fill(image, 0, ZeroToFifteen());
  std::string szRows = "previous";
  image.DumpRows(szRows, GetParam().nStart, GetParam().nLength);
  ASSERT_EQ(szRows.size(), GetParam().nRows * 49);
  for (size_t r = 0; r < GetParam().nRows; ++r) {
    const std::string row = szRows.substr(r * 49, 49);
    EXPECT_EQ(row.back(), '\r');
    EXPECT_EQ(std::count(row.begin(), row.end(), ','), 16);
  }
  if (GetParam().nStart == 0 && GetParam().nRows > 0) {
    EXPECT_EQ(szRows.substr(0, 49), "00,01,02,03,04,05,06,07,08,09,0A,0B,0C,0D,0E,0F,\r");
  }
}

INSTANTIATE_TEST_SUITE_P(Lengths, Rows,
                         testing::Values(RowsCase{"Twenty", 0, 20, 2}, RowsCase{"Page", 0x4400, 256, 16},
                                         RowsCase{"One", 0, 1, 1}, RowsCase{"Zero", 0, 0, 0},
                                         RowsCase{"LastRowPastEnd", 148470, 5, 1}),
                         [](const testing::TestParamInfo<RowsCase>& info) { return info.param.name; });

// Pages 0, 5 and 579 hold non-0xFF values, so the count is 3; the page holding only 0xFF does not
// count.
TEST(PageCount, CountsPagesWithAnyDataAndTraces) {
  PrgFileProbe image;
  testing::internal::CaptureStdout();
  EXPECT_EQ(image.CountPages(), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Number of page: 0\n");

  image.SetCell(0, 0x00);
  image.SetCell(5 * 256 + 255, 0x01);
  image.SetCell(148479, 0x02);
  image.SetCell(7 * 256, 0xFF);  // FF is blank whoever wrote it
  testing::internal::CaptureStdout();
  EXPECT_EQ(image.CountPages(), 3);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Number of page: 3\n");
}

TEST(PageCount, CutLastPageNeverCounts) {
  // A 384-cell image: page 1 covers only 128 cells and is not counted, even with data in it.
  PrgFileProbe image(0, 256 + 128);
  image.SetCell(256, 0x00);
  testing::internal::CaptureStdout();
  EXPECT_EQ(image.CountPages(), 0);
  testing::internal::GetCapturedStdout();
}

// One FindUsedRange case: data cells set to 0x00, the two values it must write, and whether it
// reports a range.
struct UsedRangeCase {
  const char* name;
  std::vector<size_t> dataAt;
  int nStart;
  int nEnd;
  bool found;
};

// The values written are row starts (multiples of 16), e.g. data at 0x12345 gives 0x12340 and at
// 18010 gives 18000. When no range is found, the values are still overwritten, e.g. 148480 and
// 65376 for a blank image.
const UsedRangeCase kUsedRangeCases[] = {
    {"BlankImage", {}, 148480, 65376, false},
    {"UpperRowInUse", {17920, 65536, 0x12345}, 17920, 0x12340, true},
    {"LowerOnly", {17920, 0xFF65}, 17920, 0xFF60, true},
    {"OnlyAboveLastLowerScan", {65392, 65535}, 65392, 65376, false},
    {"BelowFloorNeverFound", {0x100, 17919}, 148480, 65376, false},
    {"SingleRowIsNoRange", {0x5000}, 0x5000, 0x5000, false},
    {"UpperRowOnlyAtBank", {65536}, 65536, 65536, false},
    {"LastRowOfImage", {18010, 65540, 148479}, 18000, 148464, true},
};

class UsedRange : public testing::TestWithParam<UsedRangeCase> {};

TEST_P(UsedRange, FindsFirstAndLastRowInUse) {
  PrgFileProbe image;
  for (const size_t nAddress : GetParam().dataAt) image.SetCell(nAddress, 0x00);
  int nStart = -1;
  int nEnd = -1;
  // Both outputs start at -1 to show they are written in every case; the pointer returned is &nEnd
  // when a range is found and nullptr otherwise.
  int* pnResult = image.FindUsedRange(&nStart, &nEnd);
  EXPECT_EQ(nStart, GetParam().nStart);
  EXPECT_EQ(nEnd, GetParam().nEnd);
  EXPECT_EQ(pnResult, GetParam().found ? &nEnd : nullptr);
}

INSTANTIATE_TEST_SUITE_P(Images, UsedRange, testing::ValuesIn(kUsedRangeCases),
                         [](const testing::TestParamInfo<UsedRangeCase>& info) { return info.param.name; });

TEST(CopyBytes, WritesLengthBytesAndNoTerminatorWhateverTheFlag) {
  for (const int bFlag : {0, 1}) {
    SCOPED_TRACE(bFlag);
    PrgFileProbe image;
    Fill(image, 0x4400, {0x00, 0x41, 0x80});
    char buffer[8];
    std::memset(buffer, '#', sizeof buffer);
    // Four cells are copied, the blank 0x4403 included, and the remaining '#' bytes show that
    // nothing else is written.
    image.CopyBytes(buffer, 0x4400, 4, bFlag);
    EXPECT_EQ(std::string(buffer, sizeof buffer), std::string("\x00\x41\x80\xFF####", 8));
  }
}

TEST(PageAccess, ReadingChangesNeitherImageNorMode) {
  PrgFileProbe image(1);
  Fill(image, 0x4400, ZeroToFifteen());
  const std::vector<uint32_t> before = image.Cells();
  std::string szOut;
  char buffer[16];
  int nStart = 0;
  int nEnd = 0;
  image.GetPage(szOut, 0x4400);
  image.DumpHex(szOut, 0x4400, 16);
  image.DumpRows(szOut, 0x4400, 16);
  image.GetRawBytes(szOut, 0x4400, 16);
  image.CopyBytes(buffer, 0x4400, 16, 0);
  image.FindUsedRange(&nStart, &nEnd);
  // The page count's trace is captured so it stays out of the test log; only the cells and the
  // mode are checked afterwards.
  testing::internal::CaptureStdout();
  image.CountPages();
  testing::internal::GetCapturedStdout();
  EXPECT_TRUE(image.Cells() == before);
  EXPECT_EQ(image.Mode(), 1);
}

}  // namespace

// The ':' record reader of mode 6: data records laid one after another from address 0,
// the 0xFF filler and the image end, records that ask for more than their line, the
// byte-order mark, traces and mode selection.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "prgfile_test_support.h"

namespace {

using prgtest::BlankImage;
using prgtest::DumpFolderReady;
using prgtest::ImageOf;
using prgtest::PrgFileProbe;
using qytest::TempFolder;

constexpr int kHexMode = 6;

// A well-formed record line with its checksum.
std::string Record(uint32_t nType, uint32_t nAddress, const std::vector<uint8_t>& data) {
  // Builds one record line with its checksum: the count, the two address bytes, the type and every
  // data byte are summed, and the two's complement of the low byte is appended. For example, type
  // 0 at address 0 with {0x12, 0x34} sums to 0x48 and gives checksum 0xB8, which is the
  // "020000001234B8" line of the CrLf case.
  char field[16];
  std::string line = ":";
  unsigned sum = static_cast<unsigned>(data.size()) + (nAddress >> 8) + (nAddress & 0xFF) + nType;
  std::snprintf(field, sizeof field, "%02X%04X%02X", static_cast<unsigned>(data.size()), nAddress, nType);
  line += field;
  for (const uint8_t byte : data) {
    std::snprintf(field, sizeof field, "%02X", byte);
    line += field;
    sum += byte;
  }
  std::snprintf(field, sizeof field, "%02X", (0x100 - (sum & 0xFF)) & 0xFF);
  return line + field + "\n";
}

// Gives n bytes counting up from first; the uint8_t cast wraps past 0xFF back to 0.
std::vector<uint8_t> Counting(size_t n, uint8_t first = 0) {
  std::vector<uint8_t> bytes(n);
  for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<uint8_t>(first + i);
  return bytes;
}

// Widens the data bytes to the uint32_t tokens the probe reports, then appends nFiller 0xFF
// tokens.
std::vector<uint32_t> Tokens(const std::vector<uint8_t>& data, size_t nFiller) {
  std::vector<uint32_t> tokens(data.begin(), data.end());
  tokens.insert(tokens.end(), nFiller, 0xFF);
  return tokens;
}

// Type 1 record with count 0 and address 0, whose checksum is 0xFF.
const std::string kEndOfFile = ":00000001FF\n";

// One reader case: the file text, the exact token list expected, and the value LoadFile must
// return.
struct HexCase {
  const char* name;
  std::string text;
  std::vector<uint32_t> tokens;  // data tokens, then the filler
  int result;
};

// In every successful row the filler is the number of data bytes modulo 256, e.g. 16 data bytes
// give 16 0xFF tokens and one byte gives one. Data lands from token 0 whatever address the record
// names.
const HexCase kHexCases[] = {
    {"OneRecordLoadAddressIgnored", Record(0, 0x4400, Counting(16, 0x30)) + kEndOfFile,
     Tokens(Counting(16, 0x30), 16), 1},
    {"RecordsFollowEachOther", Record(0, 0x4400, Counting(16)) + Record(0, 0x8000, Counting(16, 0x80)),
     [] {
       // Two 16-byte records give 32 data tokens in file order, so 32 filler tokens follow.
       std::vector<uint8_t> both = Counting(16);
       const std::vector<uint8_t> second = Counting(16, 0x80);
       both.insert(both.end(), second.begin(), second.end());
       return Tokens(both, 32);
     }(),
     1},
    {"OtherTypesGiveNothingAndEofDoesNotEnd",
     Record(4, 0, {0x00, 0x01}) + Record(2, 0, {0x10, 0x00}) + kEndOfFile + Record(0, 0, {0xAB}),
     {0xAB, 0xFF}, 1},
    {"CountZeroGivesNothing", ":00440000BC\n", {}, 1},
    {"WrongChecksumStillGivesBytes", ":0144000012FF\n", {0x12, 0xFF}, 1},
    {"SixCharactersAreNoRecord", ":01000\n", {}, 1},
    {"AnyFirstCharacterIsRead", "x014400005A\n", {0x5A, 0xFF}, 1},
    {"FieldAtLineEndIsZero", ":01440000\n", {0x00, 0xFF}, 1},
    {"FieldOfOneDigit", ":014400007\n", {0x07, 0xFF}, 1},
    {"SevenCharactersAreADataRecord", ":004400\n", {}, 1},
    {"CrLfLineEnds", ":020000001234B8\r\n:00000001FF\r\n", {0x12, 0x34, 0xFF, 0xFF}, 1},
    // A record that asks for fields past its line's end: nothing is read beyond the line
    // and the load fails rather than leave bytes out.
    {"CountPastLineEnd", ":0344000012\n", {0x12, 0x00, 0xFF, 0xFF}, 0},
    {"CountPastLineEndAtSeven", ":014400\n", {}, 0},
    {"LargeCountShortLine", ":FF4400000102\n", {0x01, 0x02, 0x00, 0xFF, 0xFF, 0xFF}, 0},
    {"EmptyFile", "", {}, 1},
    // A UTF-8 byte-order mark is skipped at the very start only; elsewhere it shifts the
    // fields of its line like any other character.
    {"MarkAtStartIsSkipped", "\xEF\xBB\xBF" + Record(0, 0, {0x12, 0x34}), {0x12, 0x34, 0xFF, 0xFF}, 1},
    {"MarkOnLaterLineIsText", Record(0, 0, {0x12}) + "\xEF\xBB\xBF" + Record(0, 0, {0x34}), {0x12, 0xFF}, 1},
    {"SecondMarkIsText", "\xEF\xBB\xBF\xEF\xBB\xBF" + Record(0, 0, {0x12}), {}, 1},
    {"PartOfMarkIsText", "\xEF\xBB" + Record(0, 0, {0x12}), {}, 1},
};

// SetUp stops the case if the temporary folder is not usable and calls DumpFolderReady before each
// load.
class HexReader : public testing::TestWithParam<HexCase> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_dir.Ok());
    DumpFolderReady();
  }
  TempFolder m_dir{"qy-prgfile"};
};

TEST_P(HexReader, GivesTheDataBytesAndFiller) {
  PrgFileProbe image(kHexMode);
  // The same case data drives the return value, the token list and the cells.
  EXPECT_EQ(image.LoadFile(m_dir.Write("fw.hex", GetParam().text)), GetParam().result);
  EXPECT_EQ(image.Tokens(), GetParam().tokens);
  // The expected cells are a blank image with the tokens laid from cell 0, so the filler tokens
  // land in cells as 0xFF.
  std::vector<uint32_t> expected = BlankImage();
  for (size_t i = 0; i < GetParam().tokens.size(); ++i) expected[i] = GetParam().tokens[i];
  EXPECT_TRUE(image.Cells() == expected) << prgtest::FirstDifferences(image.Cells(), expected);
}

// The case name becomes the test name, so names must be unique and usable as identifiers.
INSTANTIATE_TEST_SUITE_P(Records, HexReader, testing::ValuesIn(kHexCases),
                         [](const testing::TestParamInfo<HexCase>& info) { return info.param.name; });

class HexFiller : public testing::TestWithParam<size_t> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_dir.Ok());
    DumpFolderReady();
  }
  TempFolder m_dir{"qy-prgfile"};
};

// The filler is the remainder of the count by 256 itself, not what makes it up to 256.
TEST_P(HexFiller, AppendsTheRemainderOfTheCount) {
  const size_t nBytes = GetParam();
  std::string text;
  // Records of at most 32 bytes at rising addresses; the last one holds the remainder, e.g. 300
  // bytes give nine records of 32 and one of 12.
  for (size_t done = 0; done < nBytes; done += 32)
    text += Record(0, static_cast<uint32_t>(done), Counting(std::min<size_t>(32, nBytes - done)));
  PrgFileProbe image(kHexMode);
  ASSERT_EQ(image.LoadFile(m_dir.Write("fw.hex", text + kEndOfFile)), 1);
  // Filler is nBytes % 256: 255 bytes give 510 tokens, 256 give 256, 300 give 344 and 1000 give
  // 1232.
  ASSERT_EQ(image.Tokens().size(), nBytes + nBytes % 256);
  for (size_t i = nBytes; i < image.Tokens().size(); ++i) ASSERT_EQ(image.Tokens()[i], 0xFFu);
}

INSTANTIATE_TEST_SUITE_P(Counts, HexFiller, testing::Values(0, 1, 16, 255, 256, 300, 512, 1000));

// One probe serves every load in a test, so a later load meets the state left by the earlier one.
class HexLoad : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_dir.Ok());
    DumpFolderReady();
  }
  TempFolder m_dir{"qy-prgfile"};
  PrgFileProbe m_image{kHexMode};
};

TEST_F(HexLoad, TracesInOrder) {
  const std::string path = m_dir.Write("fw.hex", Record(0, 0, {1, 2}) + kEndOfFile);
  testing::internal::CaptureStdout();
  EXPECT_EQ(m_image.LoadFile(path), 1);
  // Only the last trace line ends in "\r\n"; the others end in "\n".
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Update file: " + path + "\nSTM Complete\nSTM DONE\npop Memory: 148480\r\n");
}

TEST_F(HexLoad, EmptyPathOnlyTraces) {
  ASSERT_EQ(m_image.LoadFile(m_dir.Write("fw.hex", Record(0, 0, {1}))), 1);
  testing::internal::CaptureStdout();
  // An empty path returns 0 after only the first trace line, and the image from the previous load
  // is kept.
  EXPECT_EQ(m_image.LoadFile(""), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Update file: \n");
  EXPECT_TRUE(m_image.Cells() == ImageOf({{0, {0x01, 0xFF}}}));
}

TEST_F(HexLoad, UnreadableFileGivesZeroAndABlankImage) {
  ASSERT_EQ(m_image.LoadFile(m_dir.Write("fw.hex", Record(0, 0, {1}))), 1);
  const std::string missing = m_dir.File("missing.hex");
  testing::internal::CaptureStdout();
  // An unreadable file prints the full trace, returns 0, and clears both the tokens and the cells
  // left by the previous load.
  EXPECT_EQ(m_image.LoadFile(missing), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Update file: " + missing + "\nSTM Complete\nSTM DONE\npop Memory: 148480\r\n");
  EXPECT_TRUE(m_image.Tokens().empty());
  EXPECT_TRUE(m_image.Cells() == BlankImage());
}

// The same line means different things to the two readers: a record to one, and to the
// text reader a piece without a number, laid as the byte 0 but refused.
TEST_F(HexLoad, ModeChoosesTheReaderAtEveryLoad) {
  const std::string path = m_dir.Write("either.txt", ":0100000012\n");
  const struct {
    int nMode;
    uint32_t nCell0;
    int nResult;
  } steps[] = {{kHexMode, 0x12, 1}, {kHexMode, 0x12, 1}, {0, 0x00, 0}, {kHexMode, 0x12, 1}};
  for (const auto& step : steps) {
    m_image.SetMode(step.nMode);
    ASSERT_EQ(m_image.LoadFile(path), step.nResult) << "mode " << step.nMode;
    EXPECT_EQ(m_image.Cells()[0], step.nCell0) << "mode " << step.nMode;
  }
}

TEST_F(HexLoad, LongLineIsCutAndEndsReading) {
  std::string longRecord = ":FF00000000";  // 255 fields of "00" would need 519 characters
  // Pads the line to 2096 characters with '1', so the fields after the first "00" read as 0x11.
  longRecord += std::string(2096 - longRecord.size(), '1');
  const std::string path = m_dir.Write("fw.hex", longRecord + "\n" + Record(0, 0, {0xEE}));
  EXPECT_EQ(m_image.LoadFile(path), 0);
  // 255 data tokens plus 255 filler; the 0xEE record on the next line adds nothing, and the load
  // returns 0.
  EXPECT_EQ(m_image.Tokens().size(), 255u + 255u);
  EXPECT_EQ(m_image.Tokens()[0], 0x00u);
  EXPECT_EQ(m_image.Tokens()[1], 0x11u);
}

// Filler is blank, as the cells it would cover already are: only the filler that fits is
// appended, and only data bytes past the last cell fail the load.
struct FillerEndCase {
  const char* name;
  int nCells;
  size_t nBytes;
  size_t nFiller;
  int result;
};

// The probe image has 148480 cells, as kImageSize is used elsewhere. In FillerFits, 148352 bytes
// leave 128 % 256 = 128 filler and 128 free cells; in FillerCutAtLastCell, 148464 bytes would take
// 240 filler but only 16 cells remain. In the small image, 1000 bytes would take 232 but only 24
// cells remain.
const FillerEndCase kFillerEndCases[] = {
    {"ImageFull", 148480, 148480, 0, 1},
    {"FillerFits", 148480, 148480 - 256 + 128, 128, 1},
    {"FillerCutAtLastCell", 148480, 148480 - 16, 16, 1},
    {"OneByteOutside", 148480, 148481, 0, 0},
    {"SmallImageFillerFits", 1024, 600, 88, 1},
    {"SmallImageFillerCut", 1024, 1000, 24, 1},
    {"SmallImageOneCellForFiller", 1024, 1023, 1, 1},
    {"SmallImageFull", 1024, 1024, 0, 1},
    {"SmallImageDataOutside", 1024, 1300, 0, 0},
};

class HexFillerAtImageEnd : public testing::TestWithParam<FillerEndCase> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_dir.Ok());
    DumpFolderReady();
  }
  TempFolder m_dir{"qy-prgfile"};
};

TEST_P(HexFillerAtImageEnd, OnlyDataOutsideFailsTheLoad) {
  const FillerEndCase& c = GetParam();
  std::string text;
  for (size_t done = 0; done < c.nBytes; done += 255)
    text += Record(0, 0, std::vector<uint8_t>(std::min<size_t>(255, c.nBytes - done), 0x5A));
  PrgFileProbe image(kHexMode, c.nCells);
  EXPECT_EQ(image.LoadFile(m_dir.Write("big.hex", text + kEndOfFile)), c.result);
  ASSERT_EQ(image.Tokens().size(), c.nBytes + c.nFiller);
  for (size_t i = c.nBytes; i < image.Tokens().size(); ++i) ASSERT_EQ(image.Tokens()[i], 0xFFu) << i;
  const auto& cells = image.Cells();
  ASSERT_EQ(cells.size(), static_cast<size_t>(c.nCells));
  // When data overflows the image, only the first nCells bytes land, and no cell is left for
  // filler.
  const size_t nData = std::min<size_t>(c.nBytes, cells.size());
  EXPECT_EQ(static_cast<size_t>(std::count(cells.begin(), cells.begin() + nData, 0x5Au)), nData);
  EXPECT_EQ(static_cast<size_t>(std::count(cells.begin() + nData, cells.end(), 0xFFu)), cells.size() - nData);
}

INSTANTIATE_TEST_SUITE_P(Ends, HexFillerAtImageEnd, testing::ValuesIn(kFillerEndCases),
                         [](const testing::TestParamInfo<FillerEndCase>& info) { return info.param.name; });

}  // namespace

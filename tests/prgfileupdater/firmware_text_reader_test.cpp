// The firmware text reader: tokens of each line kind, how they are laid into the image,
// line limits, repeated loads, failed loads, traces and the dump file.
#include <gtest/gtest.h>

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "prgfile_test_support.h"

namespace {

using prgtest::BlankImage;
using prgtest::DumpFolderReady;
using prgtest::ImageOf;
using prgtest::kImageSize;
using prgtest::PrgFileProbe;
using qytest::ReadFile;
using qytest::TempFolder;

enum class Source { Text, File };

// Loads through the string reader or through a file holding the same text.
int Load(PrgFileProbe& image, Source source, const TempFolder& dir, const std::string& text) {
  if (source == Source::Text) return image.LoadTxtText(text);
  return image.LoadFile(dir.Write("firmware.txt", text));
}

// A line of exactly n characters: the piece 01, blanks, and the piece 02 at its end.
std::string SpacedLine(size_t n) { return "01" + std::string(n - 4, ' ') + "02"; }

std::string FfFields(int count) {
  std::string fields;
  for (int i = 0; i < count; ++i) fields += "FF ";
  return fields;
}

constexpr int kAccepted = PrgFileUpdater::kRefusedNothing;
constexpr int kNotText = PrgFileUpdater::kRefusedNotFirmwareText;
constexpr int kUtf16 = PrgFileUpdater::kRefusedUtf16;
constexpr int kLowAddress = PrgFileUpdater::kRefusedLowAddress;
constexpr int kAtNotNumber = PrgFileUpdater::kRefusedAddressNotNumber;
constexpr int kUnreadable = PrgFileUpdater::kRefusedUnreadable;
constexpr int kLongLine = PrgFileUpdater::kRefusedLongLine;
constexpr int kBeyond = PrgFileUpdater::kRefusedBeyondMemory;

// A line of Intel HEX and of S-record data, as srec_cat writes them.
const char kIntelHexLines[] = ":020000040000FA\n:1000000001020301020301020301020301020301E8\n";
const char kSRecordLines[] = "S00600004844521B\nS1130000010203010203010203010203010203010E\n";

// The text as a Windows editor saves it as "Unicode": UTF-16 with its mark in front.
std::string Utf16(const std::string& text, bool bigEndian) {
  std::string wide = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
  for (const char c : text) {
    if (bigEndian) wide += '\0';
    wide += c;
    if (!bigEndian) wide += '\0';
  }
  return wide;
}

struct TokenCase {
  const char* name;
  std::string text;
  std::vector<uint32_t> tokens;
  int result;
  int refusal = kAccepted;  // and the line it names
  int line = 0;
};

const TokenCase kTokenCases[] = {
    {"TiTxtSection", "@4400\n31 40 00 44\nq\n", {0x4400, 0x31, 0x40, 0x00, 0x44}, 1},
    {"CrLfLineEnds", "@4400\r\n31 40\r\nq\r\n", {0x4400, 0x31, 0x40}, 1},
    // Lone CRs (an old Mac editor) end no line: the whole file is one '@' line, refused
    // rather than flashed a line off.
    {"CrOnlyLineEndsRefused", "@4400\r31 40\rq\r", {0x4400}, 0, kAtNotNumber, 1},
    {"CrOnlyDataFirstRefused", "31 40\r@4400\r", {0x31, 0x40, 0}, 0, kNotText, 1},
    {"LowerCase", "@44a0\nab cd ef 0a\n", {0x44A0, 0xAB, 0xCD, 0xEF, 0x0A}, 1},
    {"DataBeforeFirstAddress", "01 02\n@4400\n03\n", {0x01, 0x02, 0x4400, 0x03}, 1},
    // An '@' address of 0xFF or below would be laid as a byte, and what follows one cell
    // too high: the file is refused, and its tokens are still what they were.
    {"LowAddressRefused", "@00F0\n", {0xF0}, 0, kLowAddress, 1},
    {"ZeroAddressRefused", "@0000\r\n01 02\r\nq\r\n", {0x00, 0x01, 0x02}, 0, kLowAddress, 1},
    {"HighestLowAddressRefused", "@4400\n01\n@FF\n02\n", {0x4400, 0x01, 0xFF, 0x02}, 0, kLowAddress, 3},
    {"NegatedToLowAddressRefused", "@-0\n", {0x00}, 0, kLowAddress, 1},
    {"LowestAddressAccepted", "@100\n01\n", {0x100, 0x01}, 1},
    {"LargePieceIsAddress", "1FF 22\n", {0x1FF, 0x22}, 1},
    {"qLinesSkippedAnywhere", "q\n01\nq\n02\nqzz 03\n", {0x01, 0x02}, 1},
    // A piece without a hexadecimal number would be flashed as the byte 0: refused.
    {"UpperCaseQRefused", "Q\n", {0x00}, 0, kNotText, 1},
    {"IndentedAtRefused", " @4400\n", {0x00}, 0, kNotText, 1},
    {"PiecesWithoutNumberRefused", "01 02\n03 zz ;\n", {0x01, 0x02, 0x03, 0, 0}, 0, kNotText, 2},
    {"LoneSignsRefused", "01\r\n+ -\r\n", {0x01, 0, 0}, 0, kNotText, 2},
    {"FirstRefusedLineNamed", "@4400\n01\n02 x\n@10\nzz\n", {0x4400, 0x01, 0x02, 0, 0x10, 0}, 0, kNotText, 3},
    {"IntelHexRefused", kIntelHexLines, {0, 0}, 0, kNotText, 1},
    {"SRecordRefused", kSRecordLines, {0, 0}, 0, kNotText, 1},
    {"Utf16LittleEndianRefused", Utf16("@4400\r\n31 40\r\nq\r\n", false), {0}, 0, kUtf16, 1},
    {"Utf16BigEndianRefused", Utf16("@4400\n31 40\nq\n", true), {0}, 0, kUtf16, 1},
    {"HalfUtf16MarkIsText", "\xFF@4400\n", {0x00}, 0, kNotText, 1},
    {"Utf16MarkAfterUtf8MarkIsText", "\xEF\xBB\xBF\xFF\xFE@4400\n", {0x00}, 0, kNotText, 1},
    {"PieceForms", "0x1F 0X1f -0 +1a\n", {0x1F, 0x1F, 0, 0x1A}, 1},
    // Anything after the number the conversion reads would be dropped and every later
    // byte moved (12 1F 33 flashed for "12G 1F,20 33"): refused, the tokens as they were.
    {"LetterAfterDigitsRefused", "01\n12G 1F,20 33\n", {0x01, 0x12, 0x1F, 0x33}, 0, kNotText, 2},
    {"CommaJoinedPiecesRefused", "1F,20\n", {0x1F}, 0, kNotText, 1},
    {"PrefixWithoutDigitsRefused", "0x\n", {0}, 0, kNotText, 1},
    {"PrefixThenLetterRefused", "0xg\n", {0}, 0, kNotText, 1},
    {"SignAfterDigitsRefused", "01 02-\n", {0x01, 0x02}, 0, kNotText, 1},
    {"MinusOneIsAddressOutside", "-1\n", {0xFFFFFFFF}, 1},
    {"SignsAndOverflow", "+1A -FFFFFF00 100000000 -100000000\n",
     {0x1A, 0x100, 0xFFFFFFFF, 0xFFFFFFFF}, 1},
    {"AllBlankSeparators", "01\t02\v03\f04 \r05\n", {1, 2, 3, 4, 5}, 1},
    {"BlankLinesGiveNothing", "\n \t \r\n\n01", {0x01}, 1},
    {"LastLineWithoutLineEnd", "@4400\n7F", {0x4400, 0x7F}, 1},
    {"TextEndingInCr", "01\r", {0x01}, 1},
    {"AtLineForms", "@ 4400 \t\n@0x4600\n@+4700\n@4800\r\n@4900\r", {0x4400, 0x4600, 0x4700, 0x4800, 0x4900}, 1},
    // An '@' line names one address or none: the bytes after it would otherwise follow
    // the bytes before it, or go to the number in front.
    {"AtAloneRefused", "@4400\n31 40 00 44\n@\n55 66\n", {0x4400, 0x31, 0x40, 0x00, 0x44, 0x55, 0x66}, 0,
     kAtNotNumber, 3},
    {"AtWithoutNumberRefused", "@xyz\n01\n", {0x01}, 0, kAtNotNumber, 1},
    {"AtBlanksAloneRefused", "@4400\n01\n@ \t\r\n02\n", {0x4400, 0x01, 0x02}, 0, kAtNotNumber, 3},
    {"AtSignAloneRefused", "@-\n", {}, 0, kAtNotNumber, 1},
    {"AtTextAfterNumberRefused", "@4400 rest\n01\n", {0x4400, 0x01}, 0, kAtNotNumber, 1},
    {"AtLetterInNumberRefused", "@44G0\n01\n", {0x44, 0x01}, 0, kAtNotNumber, 1},
    {"AtTwoNumbersRefused", "@4400 4500\n", {0x4400}, 0, kAtNotNumber, 1},
    {"AtCommentAfterNumberRefused", "@4400;start\n", {0x4400}, 0, kAtNotNumber, 1},
    {"NulEndsTheLine", std::string("01 02\0 zz\n04\n", 12), {0x01, 0x02, 0x04}, 1},
    {"LineOf2095IsWhole", "@4400\n" + SpacedLine(2095) + "\n@5000\n07\n", {0x4400, 1, 2, 0x5000, 7}, 1},
    {"LineOf2095WithCrLfIsWhole", "@4400\r\n" + SpacedLine(2095) + "\r\n@5000\r\n07\r\n",
     {0x4400, 1, 2, 0x5000, 7}, 1},
    {"LastLineOf2095WithoutLineEnd", "@4400\n" + SpacedLine(2095), {0x4400, 1, 2}, 1},
    // The rest of a cut line, and every line after it, would be left out of the firmware.
    {"LineOf2096IsCutAndEndsReading", "@4400\n" + SpacedLine(2096) + "\n@5000\n07\n", {0x4400, 1, 0}, 0,
     kLongLine, 2},
    {"LineOf2097IsCutAndEndsReading", "@4400\n" + SpacedLine(2097) + "\n@5000\n07\n", {0x4400, 1}, 0,
     kLongLine, 2},
    {"CrAfter2095CharactersCuts", "@4400\n" + SpacedLine(2095) + "\r0\n07\n", {0x4400, 1, 2}, 0, kLongLine, 2},
    {"NothingReadAfterCutIsRefused", "@4400\n" + SpacedLine(2096) + "\nzz\n", {0x4400, 1, 0}, 0, kLongLine, 2},
    {"LongAddressLineIsCut", "@" + std::string(2099, '4') + "\n", {0xFFFFFFFF}, 0, kLongLine, 1},
    {"FaultInCutLineNamedFirst", "x" + std::string(2100, ' ') + "\n", {0}, 0, kNotText, 1},
    // A firmware larger than the image must not be flashed in part: the first byte that
    // would lie past the last cell names its line.
    {"BytesRunPastImageRefused", "@243FE\n01\n02 03 04\n", {0x243FE, 1, 2, 3, 4}, 0, kBeyond, 3},
    {"AddressPastImageThenDataRefused", "@4400\n01\n@24400\n\n02\n", {0x4400, 1, 0x24400, 2}, 0, kBeyond,
     5},
    {"MinusOneThenDataRefused", "@4400\n01 -1 02\n", {0x4400, 1, 0xFFFFFFFF, 2}, 0, kBeyond, 2},
    {"LastCellAccepted", "@243FF\n01\n@24400\n", {0x243FF, 1, 0x24400}, 1},
    {"FirstFaultOfALineNamed", "@243FF\n01 02 zz\n03 zz\n", {0x243FF, 1, 2, 0, 3, 0}, 0, kBeyond, 2},
    {"EmptyText", "", {}, 1},
    // The UTF-8 byte-order mark is skipped at the very start only; elsewhere it is text.
    {"MarkAtStartIsSkipped", "\xEF\xBB\xBF@4400\n31 40\n", {0x4400, 0x31, 0x40}, 1},
    {"MarkBeforeQLineIsSkipped", "\xEF\xBB\xBFq 01\n02\n", {0x02}, 1},
    {"MarkAloneGivesNothing", "\xEF\xBB\xBF", {}, 1},
    {"SecondMarkIsText", "\xEF\xBB\xBF\xEF\xBB\xBF@4400\n31\n", {0x00, 0x31}, 0, kNotText, 1},
    {"MarkOnLaterLineIsText", "@4400\n\xEF\xBB\xBF" "12 34\n\xEF\xBB\xBF@5000\n", {0x4400, 0x00, 0x34, 0x00}, 0,
     kNotText, 2},
    {"PartOfMarkIsText", "\xEF\xBB@4400\n31\n", {0x00, 0x31}, 0, kNotText, 1},
    {"FirstByteOfMarkIsText", "\xEF@4400\n", {0x00}, 0, kNotText, 1},
    {"MarkAfterBlankIsText", " \xEF\xBB\xBF@4400\n", {0x00}, 0, kNotText, 1},
};

class TextReaderTokens : public testing::TestWithParam<std::tuple<TokenCase, Source>> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_dir.Ok());
    DumpFolderReady();
  }
  TempFolder m_dir{"qy-prgfile"};
};

TEST_P(TextReaderTokens, GivesTheTokensInFileOrder) {
  const auto& [testCase, source] = GetParam();
  PrgFileProbe image;
  EXPECT_EQ(Load(image, source, m_dir, testCase.text), testCase.result);
  EXPECT_EQ(image.Tokens(), testCase.tokens);
  int line = -1;
  EXPECT_EQ(image.GetRefusal(&line), testCase.refusal);
  EXPECT_EQ(line, testCase.line);
}

INSTANTIATE_TEST_SUITE_P(Lines, TextReaderTokens,
                         testing::Combine(testing::ValuesIn(kTokenCases),
                                          testing::Values(Source::Text, Source::File)),
                         [](const testing::TestParamInfo<TextReaderTokens::ParamType>& info) {
                           return std::string(std::get<0>(info.param).name) +
                                  (std::get<1>(info.param) == Source::Text ? "_Text" : "_File");
                         });

struct LayoutCase {
  const char* name;
  std::string text;
  std::vector<prgtest::Section> cells;  // everything else is blank
  int result;
};

const LayoutCase kLayoutCases[] = {
    {"TiTxtSection", "@4400\n31 40 00 44\nq\n", {{0x4400, {0x31, 0x40, 0x00, 0x44}}}, 1},
    {"DataBeforeFirstAddressFromZero", "01 02\n@4400\n03\n", {{0, {1, 2}}, {0x4400, {3}}}, 1},
    // A refused file is still laid and dumped as it was read, for diagnosis.
    {"RefusedLowAddressStillLaid", "@4400\n01\n@00F0\n02\n", {{0x4400, {0x01, 0xF0, 0x02}}}, 0},
    {"RefusedPieceStillLaid", "@4400\n01 zz 02\n", {{0x4400, {0x01, 0x00, 0x02}}}, 0},
    {"LargePieceMovesCurrentAddress", "01 1FF 22 23\n", {{0, {0x01}}, {0x1FF, {0x22, 0x23}}}, 1},
    {"LaterTokenOverwrites", "@4400\n01 02\n@4400\n03\n", {{0x4400, {0x03, 0x02}}}, 1},
    {"SectionsInAnyOrder", "@243F0\nAA BB\n@100\nCC\n", {{0x243F0, {0xAA, 0xBB}}, {0x100, {0xCC}}}, 1},
    {"LastCellIsInside", "@243FF\n5A\n", {{0x243FF, {0x5A}}}, 1},
    {"FilePageOfFFIsBlankData", "@4400\n" + FfFields(16) + "\n", {}, 1},
    // Bytes past the last cell are never stored, and the load fails: a firmware larger
    // than the image must not be flashed in part.
    {"RunsPastLastCell", "@243FE\n01 02 03 04\n", {{0x243FE, {0x01, 0x02}}}, 0},
    {"AddressJustPastImage", "@24400\n01\n@4400\n02\n", {{0x4400, {0x02}}}, 0},
    {"MinusOneThenData", "@4400\n01 -1 02\n", {{0x4400, {0x01}}}, 0},
    {"HighestAddressDoesNotWrapToZero", "@FFFFFFFF\n01 02 03\n", {}, 0},
    {"AddressOutsideWithoutData", "@4400\n01\n@30000\n", {{0x4400, {0x01}}}, 1},
    {"CutLineStillLaid", "@4400\n" + SpacedLine(2096) + "\n@5000\n07\n", {{0x4400, {0x01, 0x00}}}, 0},
};

class TextReaderLayout : public testing::TestWithParam<std::tuple<LayoutCase, Source>> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_dir.Ok());
    DumpFolderReady();
  }
  TempFolder m_dir{"qy-prgfile"};
};

TEST_P(TextReaderLayout, LaysTheTokensIntoABlankImage) {
  const auto& [testCase, source] = GetParam();
  PrgFileProbe image;
  // A first load leaves bytes that the case's load must clear.
  ASSERT_EQ(image.LoadTxtText("@200\n11 22 33\n@23000\n44\n"), 1);
  EXPECT_EQ(Load(image, source, m_dir, testCase.text), testCase.result);
  const std::vector<uint32_t> expected = ImageOf(testCase.cells);
  EXPECT_TRUE(image.Cells() == expected) << prgtest::FirstDifferences(image.Cells(), expected);
}

INSTANTIATE_TEST_SUITE_P(Files, TextReaderLayout,
                         testing::Combine(testing::ValuesIn(kLayoutCases),
                                          testing::Values(Source::Text, Source::File)),
                         [](const testing::TestParamInfo<TextReaderLayout::ParamType>& info) {
                           return std::string(std::get<0>(info.param).name) +
                                  (std::get<1>(info.param) == Source::Text ? "_Text" : "_File");
                         });

class FirmwareLoad : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_dir.Ok());
    m_bDumpFolder = DumpFolderReady();
  }
  TempFolder m_dir{"qy-prgfile"};
  PrgFileProbe m_image;
  bool m_bDumpFolder = false;
};

TEST_F(FirmwareLoad, SecondFileLeavesOnlyItsOwnBytes) {
  ASSERT_EQ(m_image.LoadFile(m_dir.Write("a.txt", "@4400\n01 02 03 04\n@8000\n05\nq\n")), 1);
  ASSERT_EQ(m_image.LoadFile(m_dir.Write("b.txt", "@4402\nAA\nq\n")), 1);
  EXPECT_TRUE(m_image.Cells() == ImageOf({{0x4402, {0xAA}}}));
  EXPECT_EQ(m_image.Tokens(), (std::vector<uint32_t>{0x4402, 0xAA}));
}

// What GetRefusal tells is about the last load alone; the ':' record reader refuses nothing.
TEST_F(FirmwareLoad, RefusalIsOfTheLastLoad) {
  const std::string refused = m_dir.Write("refused.txt", "@4400\n01\n@0010\n02\n");
  const std::string good = m_dir.Write("good.txt", "@4400\n01\n");
  const std::string records = m_dir.Write("fw.hex", ":0200000031409D\n");
  struct Step {
    std::function<int()> load;
    int result;
    int refusal;
    int line;
  };
  const Step steps[] = {
      {[&] { return m_image.LoadFile(refused); }, 0, kLowAddress, 3},
      {[&] { return m_image.LoadFile(""); }, 0, kLowAddress, 3},  // an empty path changes nothing
      {[&] { return m_image.LoadFile(good); }, 1, kAccepted, 0},
      {[&] { return m_image.LoadTxtText("zz\n"); }, 0, kNotText, 1},
      {[&] { return m_image.LoadFile(m_dir.File("missing.txt")); }, 0, kUnreadable, 0},
      {[&] { return m_image.LoadTxtText("\xFF\xFE" "0\n"); }, 0, kUtf16, 1},
      {[&] {
         m_image.SetMode(PrgFileUpdater::kModeHexRecords);
         return m_image.LoadFile(records);
       },
       1, kAccepted, 0},
  };
  int nStep = 0;
  for (const Step& step : steps) {
    SCOPED_TRACE(nStep++);
    EXPECT_EQ(step.load(), step.result);
    int line = -1;
    EXPECT_EQ(m_image.GetRefusal(&line), step.refusal);
    EXPECT_EQ(line, step.line);
  }
}

TEST_F(FirmwareLoad, UnreadablePathGivesZeroAndABlankImage) {
  const std::string missing = m_dir.File("missing.txt");
  for (const std::string& path : {missing, m_dir.File("")}) {
    SCOPED_TRACE(path);
    ASSERT_EQ(m_image.LoadTxtText("@4400\n01\n"), 1);
    testing::internal::CaptureStdout();
    EXPECT_EQ(m_image.LoadFile(path), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Update file: " + path + "\npop Memory: 148480\r\nmemory populated\n");
    EXPECT_TRUE(m_image.Tokens().empty());
    EXPECT_TRUE(m_image.Cells() == BlankImage());
  }
}

TEST_F(FirmwareLoad, EmptyPathChangesNothingButTheTrace) {
  if (!m_bDumpFolder) GTEST_SKIP() << "no folder for the dump file";
  ASSERT_EQ(m_image.LoadTxtText("@4400\n01\n"), 1);
  const std::string dumpBefore = ReadFile(PrgFileUpdater::kDumpPath);
  const auto tokensBefore = m_image.Tokens();

  testing::internal::CaptureStdout();
  EXPECT_EQ(m_image.LoadFile(""), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Update file: \n");
  EXPECT_EQ(m_image.Tokens(), tokensBefore);
  EXPECT_TRUE(m_image.Cells() == ImageOf({{0x4400, {0x01}}}));
  EXPECT_EQ(ReadFile(PrgFileUpdater::kDumpPath), dumpBefore);
}

TEST_F(FirmwareLoad, TracesOfEachLoader) {
  const std::string path = m_dir.Write("fw.txt", "@4400\n01\nq\n");
  testing::internal::CaptureStdout();
  EXPECT_EQ(m_image.LoadFile(path), 1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Update file: " + path + "\npop Memory: 148480\r\nmemory populated\n");

  testing::internal::CaptureStdout();
  EXPECT_EQ(m_image.LoadTxtText("@4400\n01\nq\n"), 1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "pop Memory: 148480\r\n");
}

TEST_F(FirmwareLoad, EveryModeButSixReadsText) {
  const std::string path = m_dir.Write("fw.txt", "@4400\n5A\n");
  for (const int nMode : {0, 1, 2, 3, 4, 5, 7, -1}) {
    SCOPED_TRACE(nMode);
    m_image.SetMode(nMode);
    ASSERT_EQ(m_image.LoadFile(path), 1);
    EXPECT_TRUE(m_image.Cells() == ImageOf({{0x4400, {0x5A}}}));
    EXPECT_EQ(m_image.Mode(), nMode);
  }
}

TEST_F(FirmwareLoad, SizeIsFixedAndEmptyTextGivesBlankImage) {
  EXPECT_EQ(m_image.GetMemorySize(), 148480u);
  ASSERT_EQ(m_image.LoadTxtText("@4400\n01\n"), 1);
  EXPECT_EQ(m_image.LoadTxtText(""), 1);
  EXPECT_TRUE(m_image.Cells() == BlankImage());
  EXPECT_EQ(m_image.GetMemorySize(), 148480u);
}

// A file that cannot be read is refused with the system's reason, never taken as an empty
// firmware: the user is to learn that the name is wrong, not that the file is empty.
struct UnreadableCase {
  const char* name;
  std::function<std::string(const TempFolder&)> path;
  int error;
};

const UnreadableCase kUnreadableCases[] = {
    {"Missing", [](const TempFolder& d) { return d.File("missing.txt"); }, ENOENT},
    {"Folder", [](const TempFolder& d) { return d.File("."); }, EISDIR},
    {"FolderNamedLikeAFile", [](const TempFolder& d) { return d.File("folder.txt"); }, EISDIR},
    {"ThroughAFile", [](const TempFolder& d) { return d.Write("fw.txt", "@4400\n01\n") + "/x"; }, ENOTDIR},
    {"NameTooLong", [](const TempFolder& d) { return d.File(std::string(300, 'f')); }, ENAMETOOLONG},
};

class UnreadableFile : public FirmwareLoad, public testing::WithParamInterface<UnreadableCase> {};

TEST_P(UnreadableFile, IsRefusedWithTheSystemsReason) {
  ASSERT_EQ(::mkdir(m_dir.File("folder.txt").c_str(), 0700), 0);
  const std::string path = GetParam().path(m_dir);
  ASSERT_EQ(m_image.LoadTxtText("@4400\n01\n"), 1);
  EXPECT_EQ(m_image.LoadFile(path), 0);
  int line = -1;
  int error = -1;
  EXPECT_EQ(m_image.GetRefusal(&line, &error), kUnreadable);
  EXPECT_EQ(line, 0);
  EXPECT_EQ(error, GetParam().error) << std::strerror(error);
  EXPECT_TRUE(m_image.Cells() == BlankImage());

  // The reason is of that load alone.
  EXPECT_EQ(m_image.LoadFile(m_dir.Write("good.txt", "@4400\n01\n")), 1);
  EXPECT_EQ(m_image.GetRefusal(&line, &error), kAccepted);
  EXPECT_EQ(error, 0);
}

INSTANTIATE_TEST_SUITE_P(Paths, UnreadableFile, testing::ValuesIn(kUnreadableCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Root reads every file, so the load runs in a child that has given its rights up.
TEST_F(FirmwareLoad, FileTheUserMayNotReadIsRefusedWithTheSystemsReason) {
  const std::string path = m_dir.Write("locked.txt", "@4400\n01\n");
  ASSERT_EQ(::chmod(path.c_str(), 0), 0);
  EXPECT_EXIT(
      {
        if (::geteuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)) {
          std::fprintf(stderr, "root's rights could not be given up\n");
          std::_Exit(2);
        }
        PrgFileUpdater image(0, kImageSize);
        const int result = image.LoadFile(path);
        int line = -1;
        int error = -1;
        const int refusal = image.GetRefusal(&line, &error);
        std::fprintf(stderr, "result %d refusal %d line %d error %d\n", result, refusal, line, error);
        std::_Exit(0);
      },
      testing::ExitedWithCode(0),
      "result 0 refusal " + std::to_string(kUnreadable) + " line 0 error " + std::to_string(EACCES) + "\n");
}

class ImageDump : public FirmwareLoad {
 protected:
  void SetUp() override {
    FirmwareLoad::SetUp();
    if (!m_bDumpFolder) GTEST_SKIP() << "no folder for the dump file";
  }

  static std::vector<std::string> Lines(const std::string& dump) {
    std::vector<std::string> lines;
    for (size_t start = 0; start < dump.size();) {
      size_t end = dump.find("\r\n", start);
      end = end == std::string::npos ? dump.size() : end + 2;
      lines.push_back(dump.substr(start, end - start));
      start = end;
    }
    return lines;
  }
};

TEST_F(ImageDump, EveryLoadWritesSixteenCellsALine) {
  std::remove(PrgFileUpdater::kDumpPath);
  ASSERT_EQ(m_image.LoadFile(m_dir.Write("fw.txt", "@4400\n31 40 00 44\nq\n")), 1);

  const std::string dump = ReadFile(PrgFileUpdater::kDumpPath);
  ASSERT_EQ(dump.size(), 9280u * 58u);
  const std::vector<std::string> lines = Lines(dump);
  ASSERT_EQ(lines.size(), 9280u);
  EXPECT_EQ(lines.front(), "000000: " + FfFields(16) + "\r\n");
  EXPECT_EQ(lines[0x4400 / 16], "004400: 31 40 00 44 " + FfFields(12) + "\r\n");
  EXPECT_EQ(lines.back(), "0243F0: " + FfFields(16) + "\r\n");
  for (size_t i = 0; i < lines.size(); ++i) {
    char address[24];
    std::snprintf(address, sizeof address, "%.6zX", i * 16);
    ASSERT_EQ(lines[i].substr(0, 8), std::string(address) + ": ") << "line " << i;
    ASSERT_EQ(lines[i].size(), 58u) << "line " << i;
  }
}

TEST_F(ImageDump, WrittenForEveryKindOfLoad) {
  struct DumpCase {
    const char* name;
    std::string expectedLine0;
    std::function<void(PrgFileProbe&)> load;
  };
  const std::string missing = m_dir.File("missing.txt");
  const std::string cut = m_dir.Write("cut.txt", "01 02\n" + SpacedLine(2096) + "\n03\n");
  const std::string outside = m_dir.Write("outside.txt", "AB\n@243FF\n01 02\n");
  const DumpCase cases[] = {
      {"UnreadableFile", "000000: " + FfFields(16), [&](PrgFileProbe& i) { i.LoadFile(missing); }},
      {"EmptyText", "000000: " + FfFields(16), [](PrgFileProbe& i) { i.LoadTxtText(""); }},
      {"CutLine", "000000: 01 02 01 00 " + FfFields(12), [&](PrgFileProbe& i) { i.LoadFile(cut); }},
      {"DataOutside", "000000: AB " + FfFields(15), [&](PrgFileProbe& i) { i.LoadFile(outside); }},
  };
  for (const DumpCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::ofstream(PrgFileUpdater::kDumpPath, std::ios::binary) << "stale";
    c.load(m_image);
    const std::string dump = ReadFile(PrgFileUpdater::kDumpPath);
    ASSERT_EQ(dump.size(), 9280u * 58u);
    EXPECT_EQ(dump.substr(0, 58), c.expectedLine0 + "\r\n");
  }
}

}  // namespace

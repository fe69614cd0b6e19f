// Files and checksums from srec_cat (the SRecord tools), which nobody here wrote: TI-TXT
// files made from random sections load to exactly the bytes that produced them, with a
// byte-order mark in front too; files the text reader cannot place are refused; and
// srec_cat's CRC-16/XMODEM of the bytes the updater would send equals Crc16's.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "crc16.h"
#include "prgfile_test_support.h"

namespace {

using prgtest::DumpFolderReady;
using prgtest::ImageOf;
using prgtest::PrgFileProbe;
using prgtest::Quoted;
using qytest::ReadFile;
using prgtest::Section;
using qytest::TempFolder;

class SrecCat : public testing::Test {
 protected:
  void SetUp() override {
    m_srecCat = qytest::FindOnPath("srec_cat");
    if (m_srecCat.empty()) GTEST_SKIP() << "srec_cat (Debian package srecord) is not installed";
    ASSERT_TRUE(m_dir.Ok());
    DumpFolderReady();
  }

  // Runs srec_cat with the arguments, already quoted where needed.
  void Run(const std::string& arguments) const {
    const std::string command = Quoted(m_srecCat) + " " + arguments + " 2>" + Quoted(m_dir.File("stderr"));
    ASSERT_EQ(std::system(command.c_str()), 0) << command << "\n" << ReadFile(m_dir.File("stderr"));
  }

  std::string WriteBinary(const std::string& name, const std::vector<uint8_t>& bytes) const {
    return m_dir.Write(name, std::string(bytes.begin(), bytes.end()));
  }

  // srec_cat's CRC-16/XMODEM of a file's bytes, read back as the two bytes it writes.
  uint16_t SrecCrc(const std::vector<uint8_t>& bytes) {
    const std::string input = WriteBinary("crc-input.bin", bytes);
    const std::string output = m_dir.File("crc-output.bin");
    const std::string n = std::to_string(bytes.size());
    Run(Quoted(input) + " -binary -crc16-big-endian " + n + " -xmodem -crop " + n + " " +
        std::to_string(bytes.size() + 2) + " -offset -" + n + " -o " + Quoted(output) + " -binary");
    const std::string crc = ReadFile(output);
    if (crc.size() != 2) {
      ADD_FAILURE() << "srec_cat gave " << crc.size() << " bytes of CRC";
      return 0;
    }
    return static_cast<uint16_t>(static_cast<uint8_t>(crc[0]) << 8 | static_cast<uint8_t>(crc[1]));
  }

  std::string m_srecCat;
  TempFolder m_dir{"qy-prgfile"};
};

std::vector<uint8_t> RandomBytes(std::mt19937& generator, size_t n) {
  std::uniform_int_distribution<int> byte(0, 255);
  std::vector<uint8_t> bytes(n);
  for (uint8_t& b : bytes) b = static_cast<uint8_t>(byte(generator));
  return bytes;
}

// Sections at random, sparse, non-overlapping addresses from 0x100 up (an address of 0xFF or
// below cannot be told from a data byte), the last of them ending at the image's last cell.
std::vector<Section> RandomSections(unsigned seed) {
  std::mt19937 generator(seed);
  std::vector<Section> sections;
  uint32_t nNext = 0x100;
  while (true) {
    const uint32_t nGap = std::uniform_int_distribution<uint32_t>(0, 9000)(generator);
    const uint32_t nLength = std::uniform_int_distribution<uint32_t>(1, 3000)(generator);
    if (nNext + nGap + nLength > 148480 - 600) break;
    sections.push_back({nNext + nGap, RandomBytes(generator, nLength)});
    nNext += nGap + nLength + 1;  // at least one blank cell, so sections stay apart
  }
  sections.push_back({148480 - 500, RandomBytes(generator, 500)});
  return sections;
}

struct TiTxtCase {
  const char* name;
  unsigned seed;
  const char* outputOptions;
};

const TiTxtCase kTiTxtCases[] = {
    {"Default", 1, ""},
    {"OtherSections", 2, ""},
    {"LongLines", 3, "-Output_Block_Size 255 -Line_Length 2000"},
    {"OddLines", 4, "-Output_Block_Size 7"},
};

class SrecTiTxt : public SrecCat, public testing::WithParamInterface<TiTxtCase> {};

TEST_P(SrecTiTxt, LoadsToExactlyTheImageThatMadeIt) {
  const std::vector<Section> sections = RandomSections(GetParam().seed);
  std::string inputs;
  for (size_t i = 0; i < sections.size(); ++i) {
    const std::string path = WriteBinary("section" + std::to_string(i) + ".bin", sections[i].bytes);
    inputs += Quoted(path) + " -binary -offset " + std::to_string(sections[i].nAddress) + " ";
  }
  const std::string firmware = m_dir.File("firmware.txt");
  Run(inputs + "-o " + Quoted(firmware) + " -Texas_Instruments_TeXT " + GetParam().outputOptions);

  PrgFileProbe image;
  ASSERT_EQ(image.LoadFile(firmware), 1);
  const std::vector<uint32_t> expected = ImageOf(sections);
  EXPECT_TRUE(image.Cells() == expected) << prgtest::FirstDifferences(image.Cells(), expected);
}

INSTANTIATE_TEST_SUITE_P(Layouts, SrecTiTxt, testing::ValuesIn(kTiTxtCases),
                         [](const testing::TestParamInfo<TiTxtCase>& info) { return info.param.name; });

// Editors on Windows often save a text file with the UTF-8 byte-order mark in front; such
// a file must load to the image of the file without it, in both readers.
struct MarkCase {
  const char* name;
  int nMode;
  const char* format;
  std::vector<Section> sections;  // the ':' record reader lays data from 0 in file order
};

const MarkCase kMarkCases[] = {
    {"TiTxt", 0, "-Texas_Instruments_TeXT", RandomSections(7)},
    // Short addresses: the first line is then a data record, which the mark would shift.
    {"IntelHex", 6, "-Intel -address-length=2", [] {
       std::mt19937 generator(8);
       return std::vector<Section>{{0, RandomBytes(generator, 5000)}};
     }()},
};

class SrecWithMark : public SrecCat, public testing::WithParamInterface<MarkCase> {};

TEST_P(SrecWithMark, LoadsToTheImageWithoutTheMark) {
  const std::vector<Section>& sections = GetParam().sections;
  std::string inputs;
  for (size_t i = 0; i < sections.size(); ++i)
    inputs += Quoted(WriteBinary(std::string("m") + std::to_string(i) + ".bin", sections[i].bytes)) + " -binary -offset " +
              std::to_string(sections[i].nAddress) + " ";
  const std::string plain = m_dir.File("firmware.txt");
  Run(inputs + "-o " + Quoted(plain) + " " + GetParam().format);
  const std::string marked = m_dir.Write("marked.txt", "\xEF\xBB\xBF" + ReadFile(plain));

  const std::vector<uint32_t> expected = ImageOf(sections);
  for (const std::string& path : {plain, marked}) {
    SCOPED_TRACE(path);
    PrgFileProbe image(GetParam().nMode);
    ASSERT_EQ(image.LoadFile(path), 1);
    EXPECT_TRUE(image.Cells() == expected) << prgtest::FirstDifferences(image.Cells(), expected);
  }
}

INSTANTIATE_TEST_SUITE_P(Readers, SrecWithMark, testing::ValuesIn(kMarkCases),
                         [](const testing::TestParamInfo<MarkCase>& info) { return info.param.name; });

// Files that the text reader cannot place: srec_cat's TI-TXT of an image from address 0
// starts with "@0000", which only a data byte could carry, and its Intel HEX and S-record
// files (the likely slip of picking fw.hex for fw.txt) are no firmware text. Each is
// refused, naming its first line.
struct RefusedCase {
  const char* name;
  const char* generate;  // srec_cat's input
  const char* format;
  int refusal;
};

const RefusedCase kRefusedCases[] = {
    {"TiTxtFromZero", "-generate 0 0x400 -repeat-data 1 2 3", "-Texas_Instruments_TeXT",
     PrgFileUpdater::kRefusedLowAddress},
    {"TiTxtFromBelow0x100", "-generate 0x80 0x180 -repeat-data 0x31 0x40", "-Texas_Instruments_TeXT",
     PrgFileUpdater::kRefusedLowAddress},
    {"IntelHex", "-generate 0x4400 0x4600 -repeat-data 0x31 0x40", "-Intel", PrgFileUpdater::kRefusedNotFirmwareText},
    {"SRecord", "-generate 0x4400 0x4600 -repeat-data 0x31 0x40", "-Motorola",
     PrgFileUpdater::kRefusedNotFirmwareText},
};

class SrecRefused : public SrecCat, public testing::WithParamInterface<RefusedCase> {};

TEST_P(SrecRefused, IsRefusedOnItsFirstLine) {
  const std::string firmware = m_dir.File("fw_730418.txt");
  Run(std::string(GetParam().generate) + " -o " + Quoted(firmware) + " " + GetParam().format);

  PrgFileProbe image;
  EXPECT_EQ(image.LoadFile(firmware), 0);
  int line = 0;
  EXPECT_EQ(image.GetRefusal(&line), GetParam().refusal);
  EXPECT_EQ(line, 1);
}

INSTANTIATE_TEST_SUITE_P(Files, SrecRefused, testing::ValuesIn(kRefusedCases),
                         [](const testing::TestParamInfo<RefusedCase>& info) { return info.param.name; });

TEST_F(SrecCat, AgreesOnTheCheckValueFirst) {
  const std::string digits = "123456789";
  EXPECT_EQ(SrecCrc(std::vector<uint8_t>(digits.begin(), digits.end())), 0x31C3);
}

TEST_F(SrecCat, CrcOfEveryRunAgrees) {
  std::mt19937 generator(11);
  for (const size_t n : {1u, 2u, 255u, 256u, 4097u}) {
    SCOPED_TRACE(n);
    const std::vector<uint8_t> bytes = RandomBytes(generator, n);
    EXPECT_EQ(Crc16(0, bytes.data(), static_cast<uint32_t>(n)), SrecCrc(bytes));
  }
}

// What the page writer does: the non-blank pages, in address order, their CRC chained page
// by page. srec_cat's CRC over the same pages joined must be the same.
TEST_F(SrecCat, ChainedCrcOfThePagesSentAgrees) {
  const std::vector<Section> sections = RandomSections(5);
  std::string inputs;
  for (size_t i = 0; i < sections.size(); ++i)
    inputs += Quoted(WriteBinary(std::string("s") + std::to_string(i) + ".bin", sections[i].bytes)) + " -binary -offset " +
              std::to_string(sections[i].nAddress) + " ";
  const std::string firmware = m_dir.File("firmware.txt");
  Run(inputs + "-o " + Quoted(firmware) + " -Texas_Instruments_TeXT");

  PrgFileProbe image;
  ASSERT_EQ(image.LoadFile(firmware), 1);
  image.SetMode(3);
  uint16_t nChained = 0;
  std::vector<uint8_t> sent;
  std::string szPage;
  for (int nAddress = 0; nAddress < 148480; nAddress += 256) {
    if (image.IsBlank(nAddress, 256)) continue;
    image.GetPage(szPage, nAddress);
    nChained = Crc16(nChained, reinterpret_cast<const uint8_t*>(szPage.data()), static_cast<uint32_t>(szPage.size()));
    sent.insert(sent.end(), szPage.begin(), szPage.end());
  }
  ASSERT_FALSE(sent.empty());
  EXPECT_EQ(nChained, SrecCrc(sent));
}

// The ':' record reader lays data records one after another from 0, so a contiguous image
// from address 0 comes back whole, extended address records and all.
TEST_F(SrecCat, IntelHexFromZeroLoadsInRecordReader) {
  std::mt19937 generator(9);
  const std::vector<uint8_t> bytes = RandomBytes(generator, 70000);
  const std::string firmware = m_dir.File("firmware.hex");
  Run(Quoted(WriteBinary("image.bin", bytes)) + " -binary -o " + Quoted(firmware) + " -Intel");

  PrgFileProbe image(6);
  ASSERT_EQ(image.LoadFile(firmware), 1);
  const std::vector<uint32_t> expected = ImageOf({{0, bytes}});
  EXPECT_TRUE(image.Cells() == expected) << prgtest::FirstDifferences(image.Cells(), expected);
  EXPECT_EQ(image.Tokens().size(), bytes.size() + bytes.size() % 256);
}

}  // namespace

// CRC-16 (polynomial 0x1021, MSB first, no reflection, no final XOR): published check
// values and exact chaining, which the page writer relies on.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "crc16.h"
#include "textutils.h"

namespace {

uint16_t CrcOf(const std::string& bytes, uint16_t nStart = 0) {
  return Crc16(nStart, reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<uint32_t>(bytes.size()));
}

std::vector<uint8_t> RandomBytes(size_t n, unsigned seed) {
  std::mt19937 generator(seed);
  std::uniform_int_distribution<int> byte(0, 255);
  std::vector<uint8_t> bytes(n);
  for (uint8_t& b : bytes) b = static_cast<uint8_t>(byte(generator));
  return bytes;
}

struct CheckCase {
  const char* name;
  std::string bytes;
  uint16_t nStart;
  uint16_t nExpected;
};

// CRC-16/XMODEM values from the published catalogue and from srec_cat.
const CheckCase kCheckCases[] = {
    {"CheckString", "123456789", 0, 0x31C3},
    {"LetterA", "A", 0, 0x58E5},
    {"Empty", "", 0, 0x0000},
    {"EmptyKeepsStart", "", 0xBEEF, 0xBEEF},
    {"ZeroPage", std::string(256, '\0'), 0, 0x0000},
};

class Crc16Check : public testing::TestWithParam<CheckCase> {};

TEST_P(Crc16Check, GivesThePublishedValue) {
  EXPECT_EQ(CrcOf(GetParam().bytes, GetParam().nStart), GetParam().nExpected);
}

INSTANTIATE_TEST_SUITE_P(Vectors, Crc16Check, testing::ValuesIn(kCheckCases),
                         [](const testing::TestParamInfo<CheckCase>& info) { return info.param.name; });

TEST(Crc16, CheckValueShownAsFourDigits) {
  EXPECT_EQ(FormatString("%.4X", CrcOf("123456789")), "31C3");
  EXPECT_EQ(FormatString("%.4X", CrcOf("A")), "58E5");
}

TEST(Crc16, LengthZeroReadsNoByte) {
  for (const uint16_t nStart : {0x0000, 0x0001, 0x31C3, 0xFFFF})
    EXPECT_EQ(Crc16(nStart, nullptr, 0), nStart);
}

TEST(Crc16, SplitAtEveryPointChainsExactly) {
  for (const uint16_t nStart : {0x0000, 0x1D0F, 0xFFFF}) {
    SCOPED_TRACE(nStart);
    const std::vector<uint8_t> bytes = RandomBytes(600, nStart);
    const uint16_t nWhole = Crc16(nStart, bytes.data(), static_cast<uint32_t>(bytes.size()));
    for (uint32_t nSplit = 0; nSplit <= bytes.size(); ++nSplit) {
      const uint16_t nFirst = Crc16(nStart, bytes.data(), nSplit);
      ASSERT_EQ(Crc16(nFirst, bytes.data() + nSplit, static_cast<uint32_t>(bytes.size()) - nSplit), nWhole)
          << "split at " << nSplit;
    }
  }
}

TEST(Crc16, PageByPageEqualsOneRun) {
  const std::vector<uint8_t> bytes = RandomBytes(256 * 12, 7);
  uint16_t nChained = 0;
  for (size_t nPage = 0; nPage < bytes.size(); nPage += 256) nChained = Crc16(nChained, bytes.data() + nPage, 256);
  EXPECT_EQ(nChained, Crc16(0, bytes.data(), static_cast<uint32_t>(bytes.size())));
}

TEST(Crc16, HighBytesCountAsUnsignedWhateverTheBuffer) {
  const signed char signedBytes[] = {-128, -1, 0x7F, -2, 0};
  const uint8_t unsignedBytes[] = {0x80, 0xFF, 0x7F, 0xFE, 0x00};
  EXPECT_EQ(Crc16(0, reinterpret_cast<const uint8_t*>(signedBytes), 5), Crc16(0, unsignedBytes, 5));
  const char plainBytes[] = "\x80\xFF\x7F\xFE";
  EXPECT_EQ(Crc16(0, reinterpret_cast<const uint8_t*>(plainBytes), 5), Crc16(0, unsignedBytes, 5));
  // A single 0xFF byte is 0x1EF0; read as a negative value it would differ.
  EXPECT_EQ(Crc16(0, unsignedBytes + 1, 1), 0x1EF0);
}

}  // namespace

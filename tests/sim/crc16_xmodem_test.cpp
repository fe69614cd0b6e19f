/*
 * Tests the CRC-16/XMODEM routine (polynomial 0x1021, MSB first, chained through its start value)
 * against the catalogue check value for "123456789", against a bit-by-bit reference over all 256
 * byte values from three start values, and for chaining: using the CRC of a prefix as the start
 * value for the rest must give the CRC of the whole.
 */
#include "qysim/crc16_xmodem.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The definition, bit by bit: what the table must reproduce.
uint16_t BitwiseCrc(uint16_t crc, const std::string& bytes) {
  // Each byte is XORed into the top 8 bits, then eight left shifts follow, with 0x1021 XORed in
  // whenever a 1 falls out of bit 15.
  for (unsigned char b : bytes) {
    crc ^= static_cast<uint16_t>(b << 8);
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 0x8000) ? static_cast<uint16_t>((crc << 1) ^ 0x1021) : static_cast<uint16_t>(crc << 1);
  }
  return crc;
}

TEST(Crc16Xmodem, CatalogueCheckValue) {
  EXPECT_EQ(qysim::Crc16Xmodem(0, "123456789"), 0x31C3);
}

TEST(Crc16Xmodem, EdgeValues) {
  EXPECT_EQ(qysim::Crc16Xmodem(0, ""), 0x0000);
  EXPECT_EQ(qysim::Crc16Xmodem(0x1234, ""), 0x1234);  // no bytes: the start value
  EXPECT_EQ(qysim::Crc16Xmodem(0, std::string(256, '\0')), 0x0000);  // a page of zeros
  EXPECT_EQ(qysim::Crc16Xmodem(0, "A"), 0x58E5);
}

TEST(Crc16Xmodem, MatchesBitwiseDefinitionOnEveryByteValue) {
  std::string page;
  // The bytes run from 255 down to 0, so every byte value appears exactly once.
  for (int i = 0; i < 256; ++i) page += static_cast<char>(255 - i);
  for (uint16_t start : {0x0000, 0xFFFF, 0x1D0F}) {
    EXPECT_EQ(qysim::Crc16Xmodem(start, page), BitwiseCrc(start, page)) << start;
  }
}

TEST(Crc16Xmodem, ChainsOverPagesInAnySplit) {
  std::string data;
  for (int i = 0; i < 3 * 256; ++i) data += static_cast<char>(i * 7 + 3);
  uint16_t whole = qysim::Crc16Xmodem(0, data);
  for (std::size_t split : {std::size_t{1}, std::size_t{256}, std::size_t{300}, std::size_t{512}}) {
    uint16_t chained = qysim::Crc16Xmodem(qysim::Crc16Xmodem(0, data.substr(0, split)), data.substr(split));
    EXPECT_EQ(chained, whole) << split;
  }
}

}  // namespace

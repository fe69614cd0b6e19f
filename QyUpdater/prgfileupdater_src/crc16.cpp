// Bit by bit, eight steps a byte: no table to build or keep, and nothing allocated.
#include "crc16.h"

uint16_t Crc16(uint16_t nStart, const uint8_t* pBytes, uint32_t nLength) {
  constexpr uint16_t kPolynomial = 0x1021;
  uint16_t crc = nStart;
  for (uint32_t nIndex = 0; nIndex < nLength; ++nIndex) {
    uint16_t c = static_cast<uint16_t>(pBytes[nIndex] << 8);
    for (int nBit = 0; nBit < 8; ++nBit) {
      if ((c ^ crc) & 0x8000)
        crc = static_cast<uint16_t>((crc << 1) ^ kPolynomial);
      else
        crc = static_cast<uint16_t>(crc << 1);
      c = static_cast<uint16_t>(c << 1);
    }
  }
  return crc;
}

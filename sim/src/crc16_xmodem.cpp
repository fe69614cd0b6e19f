#include "qysim/crc16_xmodem.h"

#include <array>

namespace qysim {
namespace {

// One entry per value of the high byte: the remainder it leaves after eight shifts.
constexpr std::array<uint16_t, 256> MakeTable() {
  std::array<uint16_t, 256> table{};
  for (unsigned value = 0; value < 256; ++value) {
    uint16_t rem = static_cast<uint16_t>(value << 8);
    for (int bit = 0; bit < 8; ++bit) {
      rem = (rem & 0x8000) ? static_cast<uint16_t>((rem << 1) ^ 0x1021) : static_cast<uint16_t>(rem << 1);
    }
    table[value] = rem;
  }
  return table;
}

constexpr std::array<uint16_t, 256> kTable = MakeTable();

}  // namespace

uint16_t Crc16Xmodem(uint16_t crc, const uint8_t* data, std::size_t size) {
  for (std::size_t i = 0; i < size; ++i) {
    crc = static_cast<uint16_t>((crc << 8) ^ kTable[((crc >> 8) ^ data[i]) & 0xFF]);
  }
  return crc;
}

uint16_t Crc16Xmodem(uint16_t crc, std::string_view bytes) {
  return Crc16Xmodem(crc, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

}  // namespace qysim

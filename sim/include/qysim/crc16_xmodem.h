// CRC-16/XMODEM as the device computes it: polynomial 0x1021, MSB first, no reflection,
// no final XOR. The caller passes the running value, so runs over several pages chain.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace qysim {

uint16_t Crc16Xmodem(uint16_t crc, const uint8_t* data, std::size_t size);
uint16_t Crc16Xmodem(uint16_t crc, std::string_view bytes);

}  // namespace qysim

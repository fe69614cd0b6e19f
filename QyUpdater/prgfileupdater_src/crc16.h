// CRC-16 with polynomial 0x1021, most significant bit first, no reflection, no final XOR.
// Started from 0 it is CRC-16/XMODEM; a run over several pieces chains exactly by passing
// each result as the next start value.
#pragma once

#include <cstdint>

uint16_t Crc16(uint16_t nStart, const uint8_t* pBytes, uint32_t nLength);

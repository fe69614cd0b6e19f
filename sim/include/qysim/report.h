// The report that qy-device-sim writes when it ends: line-based text, one fact a line.
//
//   qy-device-sim report 1          first line, the format's version
//   command NAME [ARG]              every complete command in order of arrival; ARG escaped
//   page ADDR DATA                  every "*FLA" page in order of arrival: ADDR six upper-case
//                                   hexadecimal digits, or "none" when no valid "*ADD" came
//                                   before it; DATA the 256 bytes as 512 upper-case digits
//   invalid BYTES                   every run of bytes not understood, escaped
//   crc XXXX                        every checksum answered to "*GCK"
//   guard WORD ok|wrong             the word of every "*UPD", and whether it committed
//   erases N                        number of "*ERF"
//   commits N                       number of "*UPD" with the right word
//   data-crc XXXX                   CRC-16/XMODEM of the page data since the last erase
//   hangup 0|1                      the device hung up in the middle of a command
//   end REASON                      last line: commit, timeout, signal or hangup
//
// Escaped: bytes from '!' to '~' stand as they are, except '\' which is "\x5C"; every
// other byte (the space included) is "\xNN" with upper-case digits. An empty argument
// leaves out its field.
#pragma once

#include <string>
#include <string_view>

#include "qysim/device_record.h"

namespace qysim {

std::string EscapeBytes(std::string_view bytes);
bool UnescapeBytes(std::string_view text, std::string& bytes);

std::string FormatReport(const DeviceRecord& record, std::string_view endReason);
// Fills record (times of arrival are not reported and stay 0) and endReason; false when
// the text is not a whole report.
bool ParseReport(std::string_view text, DeviceRecord& record, std::string& endReason);

}  // namespace qysim

// What the simulated device has received and done, for tests to compare with what was sent.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "qysim/device_config.h"

namespace qysim {

struct ReceivedCommand {
  Command command = Command::kVer;
  std::string argument;  // as received; empty for *FLA (its page is in DeviceRecord::pages)
  uint64_t atMs = 0;     // arrival of its last byte
};

struct PageWrite {
  int64_t address = -1;  // where it was written; -1 when no valid "*ADD" preceded it
  std::string data;      // the 256 bytes as received
};

struct GuardReceived {
  std::string word;        // the nine bytes that followed "*UPD"
  bool committed = false;  // it was the right word
};

struct DeviceRecord {
  std::vector<ReceivedCommand> commands;  // complete commands, in order of arrival
  std::vector<PageWrite> pages;           // every "*FLA" page, in order of arrival
  std::vector<std::string> invalid;       // each run of bytes not understood
  std::vector<std::string> crcAnswered;   // the four digits of every "*GCK" answer sent
  std::vector<GuardReceived> guards;      // every "*UPD"
  int erases = 0;
  int commits = 0;       // "*UPD" with the right word
  uint16_t dataCrc = 0;  // CRC-16/XMODEM of the page data since the erase
  bool hungUp = false;
};

}  // namespace qysim

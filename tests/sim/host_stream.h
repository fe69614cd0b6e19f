// The byte stream an updater puts on the line, with the time of every byte: commands and
// their arguments one byte each 5 ms apart and 10 ms more after the command, page bytes
// back to back after a 10 ms pause, and the fixed wait for each answer.
#pragma once

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace qysim_test {

struct TimedByte {
  uint64_t atMs;
  char byte;
};

class HostStream {
 public:
  // A command and its argument paced byte by byte, then the wait before its answer is read.
  void Command(std::string_view command, std::string_view argument, uint64_t readDelayMs) {
    for (char c : command) Put(c, 5);
    now_ += 10;
    for (char c : argument) Put(c, 5);
    now_ += readDelayMs;
  }

  // "*ADD" with the address, then "*FLA", 10 ms, and the 256 page bytes.
  void Page(uint32_t address, const std::string& data) {
    char digits[8];
    std::snprintf(digits, sizeof digits, "%.6X", address);
    Command("*ADD", digits, 200);
    for (char c : std::string_view("*FLA")) Put(c, 5);
    now_ += 10;
    for (char c : data) Put(c, 0);
    now_ += 500;
  }

  // The whole road of an update: probe, firmware number, erase, pages, checksum, commit.
  void Update(const std::map<uint32_t, std::string>& pages, std::string_view guard) {
    Command("*VER", "", 200);
    Command("*GFW", "", 200);
    Command("*ERF", " ", 2000);
    for (const auto& [address, data] : pages) Page(address, data);
    Command("*GCK", "", 500);
    Command("*UPD", guard, 2000);
  }

  const std::vector<TimedByte>& Bytes() const { return bytes_; }
  std::string Joined() const {
    std::string all;
    for (const TimedByte& b : bytes_) all += b.byte;
    return all;
  }

 private:
  void Put(char c, uint64_t pauseMs) {
    bytes_.push_back({now_, c});
    now_ += pauseMs;
  }

  uint64_t now_ = 0;
  std::vector<TimedByte> bytes_;
};

// Pages with the bytes that would trip a parser that looks inside them.
inline std::map<uint32_t, std::string> AwkwardPages() {
  std::string counting(256, '\0');
  for (int i = 0; i < 256; ++i) counting[static_cast<std::size_t>(i)] = static_cast<char>(i);
  std::string commands;
  while (commands.size() < 256) commands += "*VER*UPD*ERF \r\n\xFF";
  commands.resize(256);
  return {{0x000000, counting}, {0x004400, std::string(256, '\0')}, {0x024300, commands}};
}

}  // namespace qysim_test

// The simulated QY device: takes the bytes of the command protocol as they arrive on the
// line, in any split, and gives its answers with the time at which each reaches the line.
//
// Nothing frames a command, so the model parses by the length each command implies:
// "*VER", "*GFW", "*GCK" alone; "*ERF" and one space; "*ADD"/"*RDP" and six hexadecimal
// digits; "*FLA" and 256 raw bytes; "*UPD" and the nine-character guard word. Bytes it
// does not understand are answered once (DeviceConfig::answerInvalid) and skipped up to
// the next '*'. Not thread-safe; one feeder at a time.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "qysim/device_config.h"
#include "qysim/device_record.h"

namespace qysim {

struct Reply {
  uint64_t atMs = 0;  // when the bytes reach the line; never earlier than the reply before
  std::string bytes;
};

class DeviceModel {
 public:
  explicit DeviceModel(DeviceConfig config = DeviceConfig());

  // Bytes that arrived at atMs (virtual or real milliseconds; non-decreasing from call to
  // call). Returns the answers they complete, in line order.
  std::vector<Reply> Feed(std::string_view bytes, uint64_t atMs);

  const DeviceConfig& Config() const { return config_; }
  const DeviceRecord& Record() const { return record_; }
  const std::vector<uint8_t>& Flash() const { return flash_; }  // kFlashSize bytes
  bool Committed() const { return record_.commits > 0; }
  bool HungUp() const { return record_.hungUp; }

 private:
  // clang-format off
  enum class State { kIdle, kHeader, kArgument, kSkipping, kDead };
  // clang-format on

  void TakeByte(char byte, uint64_t atMs);
  void StartHeader(char byte);
  void HeaderComplete(Command command, uint64_t atMs);
  void ArgumentComplete(uint64_t atMs);
  void Invalid(char byte, uint64_t atMs);
  std::string Perform(Command command, const Fault* fault);
  void Answer(Command command, const Fault* fault, const std::string& text, uint64_t atMs);
  void Queue(uint64_t atMs, std::string bytes);
  std::string Expand(const std::string& form, uint16_t crc, const uint8_t* block) const;
  int FaultFor(Command command, int occurrence) const;
  const Fault* ArmedFault() const;

  DeviceConfig config_;
  DeviceRecord record_;
  std::vector<uint8_t> flash_;
  int64_t address_ = -1;  // the last valid "*ADD", or -1

  State state_ = State::kIdle;
  std::string header_;  // "*" and the letters so far
  Command command_ = Command::kVer;
  int fault_ = -1;  // index in config_.faults of the fault armed for the command being received
  std::string argument_;
  std::size_t argumentSize_ = 0;
  std::array<int, kCommandKinds> seen_{};  // occurrences so far, per command

  uint64_t lineFreeAtMs_ = 0;  // answers leave one after another
  std::vector<Reply> out_;
};

// The answer to "*RDP": 16 rows of 16 "%.2X" separated by spaces, each row ending in CR LF.
std::string BlockRows(const uint8_t* block);

}  // namespace qysim

// How the simulated QY device answers: reply forms, latencies and armed faults.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qysim {

inline constexpr std::size_t kFlashSize = 148480;
inline constexpr std::size_t kPageSize = 256;
inline constexpr std::size_t kGuardSize = 9;

// The commands the device knows, plus kInvalid for bytes it does not understand.
// clang-format off
enum class Command : int { kVer, kGfw, kErf, kAdd, kFla, kGck, kUpd, kRdp, kInvalid };
// clang-format on
inline constexpr std::size_t kCommandKinds = 9;

// "*VER" ... "*RDP"; "INVALID" for kInvalid.
std::string_view CommandName(Command command);
// Accepts "*VER", "VER" or "ver" (and "INVALID"); nullopt for anything else.
std::optional<Command> CommandFromName(std::string_view name);
// How long after a command's last byte the updater reads its answer; a late answer
// comes after this.
uint64_t ReaderDelayMs(Command command);

enum class FaultKind {
  kNoAnswer,       // the state changes as usual, nothing is answered
  kLate,           // the answer comes `delayMs` after the command (default: reader's delay + 150)
  kSplit,          // `splitAt` bytes at the usual time, the rest `delayMs` after the command
  kNack,           // the answer is DeviceConfig::nack
  kNotSupported,   // "Command Invalid\r\n" for *GFW, "Invalid Command\r\n" for every other
  kWrongChecksum,  // *GCK answers a CRC that differs; *RDP answers a block with its first byte flipped
  kGarbage,        // the answer is `text` (default: a few bytes of line noise)
  kHangUp,         // the device goes dead: for *FLA after `pageBytes` bytes of the page,
                   // for any other command as soon as its four bytes have come
};

// "no-answer", "late", "split", "nack", "not-supported", "wrong-checksum", "garbage", "hangup".
std::string_view FaultKindName(FaultKind kind);
std::optional<FaultKind> FaultKindFromName(std::string_view name);

struct Fault {
  Command command = Command::kVer;
  FaultKind kind = FaultKind::kNoAnswer;
  int occurrence = 0;      // 1-based: only the Nth such command since power-on; 0: every one
  int64_t delayMs = -1;    // kLate, kSplit: delay of the (rest of the) answer; -1: default
  int64_t splitAt = -1;    // kSplit: bytes sent at once; -1: half the answer, at least 1
  int64_t pageBytes = -1;  // kHangUp on *FLA: page bytes taken before going dead; -1: 128
  std::string text;        // kGarbage: the bytes sent instead of the answer; empty: default
};

struct CommandSettings {
  // The answer, with placeholders: {fw} the firmware number (or the other one),
  // {crc} the checksum as four upper-case digits, {block} the *RDP block in rows,
  // {hex} the *RDP block as 512 digits in one run. Empty: no answer.
  std::string reply;
  uint64_t latencyMs = 0;  // from the command's last byte to its answer
};

struct DeviceConfig {
  DeviceConfig();  // the defaults of a healthy device

  CommandSettings& For(Command command) { return commands[static_cast<std::size_t>(command)]; }
  const CommandSettings& For(Command command) const {
    return commands[static_cast<std::size_t>(command)];
  }

  std::array<CommandSettings, kCommandKinds> commands;
  bool firmwareNumber = true;  // {fw} is "730418" when set, "730400" otherwise
  bool answerInvalid = true;   // bytes not understood get For(kInvalid).reply, or nothing
  std::string nack = "NACK\r\n";
  std::string guardWord;      // the word "*UPD" must carry to commit; the build's by default
  std::vector<Fault> faults;  // the first that matches a command wins
};

}  // namespace qysim

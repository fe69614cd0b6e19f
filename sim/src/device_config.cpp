#include "qysim/device_config.h"

#include <cctype>

#include "qy_build_config.h"

namespace qysim {
namespace {

struct CommandInfo {
  std::string_view name;
  uint64_t readerDelayMs;  // how long the updater waits before it reads the answer
  std::string_view reply;
  uint64_t latencyMs;  // a healthy device: well inside the reader's delay
};

// Indexed by Command.
constexpr std::array<CommandInfo, kCommandKinds> kCommands = {{
    {"*VER", 200, "QY Bootloader V2.1\r\n", 10},
    {"*GFW", 200, "FW {fw}\r\n", 10},
    {"*ERF", 2000, "ACK\r\n", 300},
    {"*ADD", 200, "ACK\r\n", 5},
    {"*FLA", 500, "ACK\r\n", 20},
    {"*GCK", 500, "{crc}\r\n", 10},
    {"*UPD", 2000, "", 0},  // the device restarts into the new firmware without a word
    {"*RDP", 1000, "{block}ACK\r\n", 40},
    {"INVALID", 200, "Invalid Command\r\n", 5},
}};

constexpr std::array<std::string_view, 8> kFaultNames = {
    "no-answer", "late", "split", "nack", "not-supported", "wrong-checksum", "garbage", "hangup"};

bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

}  // namespace

std::string_view CommandName(Command command) {
  return kCommands[static_cast<std::size_t>(command)].name;
}

std::optional<Command> CommandFromName(std::string_view name) {
  for (std::size_t i = 0; i < kCommands.size(); ++i) {
    std::string_view full = kCommands[i].name;
    std::string_view bare = full.front() == '*' ? full.substr(1) : full;
    if (EqualsNoCase(name, full) || EqualsNoCase(name, bare)) return static_cast<Command>(i);
  }
  return std::nullopt;
}

uint64_t ReaderDelayMs(Command command) {
  return kCommands[static_cast<std::size_t>(command)].readerDelayMs;
}

std::string_view FaultKindName(FaultKind kind) {
  return kFaultNames[static_cast<std::size_t>(kind)];
}

std::optional<FaultKind> FaultKindFromName(std::string_view name) {
  for (std::size_t i = 0; i < kFaultNames.size(); ++i) {
    if (EqualsNoCase(name, kFaultNames[i])) return static_cast<FaultKind>(i);
  }
  return std::nullopt;
}

DeviceConfig::DeviceConfig() : guardWord(QY_COMMIT_GUARD) {
  for (std::size_t i = 0; i < kCommands.size(); ++i) {
    commands[i].reply = std::string(kCommands[i].reply);
    commands[i].latencyMs = kCommands[i].latencyMs;
  }
}

}  // namespace qysim

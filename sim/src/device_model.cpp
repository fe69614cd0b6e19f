/*
 * Simulates the device's side of a byte protocol: Feed passes each incoming byte through a state
 * machine that matches a command name begun by '*', collects that command's fixed-size argument,
 * then performs the command on an in-memory flash image and queues a timed answer. Every step adds
 * to record_ (commands, page writes, invalid runs, answered checksums, guard words), which reports
 * and traces read back. When a command name completes, configured faults are matched by how many
 * times that command has been seen, and they alter, delay or suppress the answer. A hang-up fault
 * moves the model to a dead state that ignores all later bytes.
 */
#include "qysim/device_model.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "qysim/crc16_xmodem.h"

namespace qysim {
namespace {

// The header matcher tries these in order and keeps a byte as soon as the bytes so far are a
// prefix of one name; kInvalid is not listed, so it is never matched as a header.
constexpr std::array<Command, 8> kKnownCommands = {Command::kVer, Command::kGfw, Command::kErf,
                                                   Command::kAdd, Command::kFla, Command::kGck,
                                                   Command::kUpd, Command::kRdp};

// Line noise: none of it reads as an acknowledgement, a family word or a number.
constexpr std::string_view kNoise = "\xA5Z#?!\x0F\xFE\r\n";
// Answer uses the first text for GFW and the second for every other command under a not-supported
// fault.
constexpr std::string_view kGfwNotSupported = "Command Invalid\r\n";
constexpr std::string_view kNotSupported = "Invalid Command\r\n";
constexpr uint64_t kLateMarginMs = 150;  // past the reader's delay, scheduling noise included
// Page bytes after which a FLA hang-up strikes when the fault's pageBytes is negative, meaning no
// bytes= was given.
constexpr std::size_t kDefaultHangUpBytes = 128;

// Argument length read after each command name; zero means the command completes as soon as its
// name does.
std::size_t ArgumentSize(Command command) {
  switch (command) {
    case Command::kErf: return 1;
    case Command::kAdd:
    case Command::kRdp: return 6;
    case Command::kFla: return kPageSize;
    case Command::kUpd: return kGuardSize;
    default: return 0;
  }
}

bool IsHexDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

// Only ERF, ADD and RDP restrict their argument bytes; FLA and UPD take any byte, so page data may
// hold '*' without starting a new header.
bool ArgumentByteFits(Command command, char byte) {
  switch (command) {
    case Command::kErf: return byte == ' ';
    case Command::kAdd:
    case Command::kRdp: return IsHexDigit(byte);
    default: return true;
  }
}

// An address that leaves room for a whole block of kPageSize bytes, or -1.
int64_t BlockAddress(const std::string& digits) {
  // The argument is exactly six hex digits here, so value is never negative; it is accepted only
  // if a whole page from it ends within kFlashSize, and no alignment is asked for.
  int64_t value = std::strtoll(digits.c_str(), nullptr, 16);
  return value + static_cast<int64_t>(kPageSize) <= static_cast<int64_t>(kFlashSize) ? value : -1;
}

// Two upper-case digits per byte, high nibble first; e.g. 0x3A gives "3A".
std::string Hex(const uint8_t* bytes, std::size_t size) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text;
  text.reserve(size * 2);
  for (std::size_t i = 0; i < size; ++i) {
    text += kDigits[bytes[i] >> 4];
    text += kDigits[bytes[i] & 0x0F];
  }
  return text;
}

}  // namespace

std::string BlockRows(const uint8_t* block) {
  std::string text;
  for (std::size_t row = 0; row < kPageSize / 16; ++row) {
    for (std::size_t col = 0; col < 16; ++col) {
      if (col > 0) text += ' ';
      text += Hex(block + row * 16 + col, 1);
    }
    text += "\r\n";
  }
  return text;
}

DeviceModel::DeviceModel(DeviceConfig config)
    : config_(std::move(config)), flash_(kFlashSize, 0xFF) {}

// Only replies queued while handling these bytes come back, and the swap leaves out_ empty for the
// next call; every byte of the chunk carries the same atMs.
std::vector<Reply> DeviceModel::Feed(std::string_view bytes, uint64_t atMs) {
  for (char byte : bytes) TakeByte(byte, atMs);
  std::vector<Reply> replies;
  replies.swap(out_);
  return replies;
}

void DeviceModel::TakeByte(char byte, uint64_t atMs) {
  switch (state_) {
    case State::kDead:
      return;
    case State::kIdle:
      if (byte == '*') {
        StartHeader(byte);
      } else {
        Invalid(byte, atMs);
      }
      return;
    case State::kSkipping:
      if (byte == '*') {
        StartHeader(byte);
      } else {
        // Junk after an invalid run joins that run, so a burst of noise is recorded and answered
        // once.
        record_.invalid.back() += byte;
      }
      return;
    case State::kHeader: {
      // The candidate is tested before header_ changes, so a byte that fits no name leaves header_
      // as it was for Invalid to record.
      std::string candidate = header_ + byte;
      for (Command command : kKnownCommands) {
        std::string_view name = CommandName(command);
        if (name.substr(0, candidate.size()) != candidate) continue;
        header_ = std::move(candidate);
        if (header_.size() == name.size()) HeaderComplete(command, atMs);
        return;
      }
      Invalid(byte, atMs);
      return;
    }
    case State::kArgument:
      if (!ArgumentByteFits(command_, byte)) {
        Invalid(byte, atMs);
        return;
      }
      argument_ += byte;
      // A FLA hang-up dies partway through the page: the page never completes, so it is neither
      // recorded nor written to flash.
      if (command_ == Command::kFla && ArmedFault() && ArmedFault()->kind == FaultKind::kHangUp) {
        int64_t limit = ArmedFault()->pageBytes >= 0 ? ArmedFault()->pageBytes
                                                     : static_cast<int64_t>(kDefaultHangUpBytes);
        if (static_cast<int64_t>(argument_.size()) >= limit) {
          state_ = State::kDead;
          record_.hungUp = true;
          return;
        }
      }
      if (argument_.size() == argumentSize_) ArgumentComplete(atMs);
      return;
  }
}

void DeviceModel::StartHeader(char byte) {
  header_.assign(1, byte);
  argument_.clear();
  state_ = State::kHeader;
}

// The bytes since the last '*' that make no command, `byte` being the one that broke it.
// A '*' that breaks a command starts the next one.
void DeviceModel::Invalid(char byte, uint64_t atMs) {
  // The run is the partial command plus the breaking byte, unless that byte is '*'; e.g. header_
  // "*AB" broken by 'x' records "*ABx", broken by '*' records "*AB" and starts a new header.
  std::string junk = header_ + argument_;
  if (state_ == State::kIdle) junk.clear();
  if (byte != '*') junk += byte;
  header_.clear();
  argument_.clear();
  record_.invalid.push_back(std::move(junk));
  state_ = State::kSkipping;

  // Invalid runs count as occurrences of Command::kInvalid, so a fault with @N targets the Nth
  // run.
  ++seen_[static_cast<std::size_t>(Command::kInvalid)];
  int index = FaultFor(Command::kInvalid, seen_[static_cast<std::size_t>(Command::kInvalid)]);
  const Fault* fault = index >= 0 ? &config_.faults[static_cast<std::size_t>(index)] : nullptr;
  if (fault && fault->kind == FaultKind::kHangUp) {
    state_ = State::kDead;
    record_.hungUp = true;
    return;
  }
  // With answerInvalid off, a matching fault other than hang-up has no effect, since Answer is
  // where it would act.
  if (config_.answerInvalid) Answer(Command::kInvalid, fault, config_.For(Command::kInvalid).reply, atMs);
  if (byte == '*') StartHeader(byte);
}

void DeviceModel::HeaderComplete(Command command, uint64_t atMs) {
  std::size_t index = static_cast<std::size_t>(command);
  command_ = command;
  // The count rises when the name completes, before any argument, so a command that an invalid
  // byte cuts short still counts. The chosen fault stays in fault_ until ArgumentComplete.
  fault_ = FaultFor(command, ++seen_[index]);
  const Fault* fault = ArmedFault();
  // FLA with a nonzero or default byte count is left to die inside the page in TakeByte.
  if (fault && fault->kind == FaultKind::kHangUp && (command != Command::kFla || fault->pageBytes == 0)) {
    state_ = State::kDead;
    record_.hungUp = true;
    return;
  }
  argumentSize_ = ArgumentSize(command);
  argument_.clear();
  state_ = State::kArgument;
  if (argumentSize_ == 0) ArgumentComplete(atMs);
}

void DeviceModel::ArgumentComplete(uint64_t atMs) {
  // FLA data goes to record_.pages instead of the command's argument.
  record_.commands.push_back(
      {command_, command_ == Command::kFla ? std::string() : argument_, atMs});
  const Fault* fault = ArmedFault();
  std::string text = Perform(command_, fault);
  Answer(command_, fault, text, atMs);
  header_.clear();
  argument_.clear();
  // Disarming here makes a fault apply to this one command only.
  fault_ = -1;
  state_ = State::kIdle;
}

// Changes the device's state for a complete command and gives the answer it would send.
std::string DeviceModel::Perform(Command command, const Fault* fault) {
  const std::string& form = config_.For(command).reply;
  bool wrong = fault && fault->kind == FaultKind::kWrongChecksum;
  switch (command) {
    case Command::kErf:
      // dataCrc restarts at zero, so it covers only pages received since the last erase.
      std::fill(flash_.begin(), flash_.end(), uint8_t{0xFF});
      record_.dataCrc = 0;
      ++record_.erases;
      return form;
    case Command::kAdd:
      // A rejected address leaves address_ at -1, so a following FLA is recorded but not written
      // and is answered with the nack.
      address_ = BlockAddress(argument_);
      return address_ >= 0 ? form : config_.nack;
    case Command::kFla:
      // The checksum takes in every page, even one refused for its address.
      record_.dataCrc = Crc16Xmodem(record_.dataCrc, argument_);
      record_.pages.push_back({address_, argument_});
      if (address_ < 0) return config_.nack;
      std::copy(argument_.begin(), argument_.end(), flash_.begin() + address_);
      return form;
    case Command::kGck: {
      // Flips all 16 bits; e.g. 0x1234 becomes 0xEDCB.
      uint16_t crc = wrong ? static_cast<uint16_t>(record_.dataCrc ^ 0xFFFF) : record_.dataCrc;
      // Only checksums the host will receive are recorded: with no-answer, nack, not-supported or
      // garbage nothing is recorded, and neither is it for a template without {crc}.
      bool sent = !fault || fault->kind == FaultKind::kLate || fault->kind == FaultKind::kSplit || wrong;
      if (sent && form.find("{crc}") != std::string::npos) {
        char digits[8];
        std::snprintf(digits, sizeof digits, "%.4X", static_cast<unsigned>(crc));
        record_.crcAnswered.push_back(digits);
      }
      return Expand(form, crc, nullptr);
    }
    case Command::kUpd:
      record_.guards.push_back({argument_, argument_ == config_.guardWord});
      if (record_.guards.back().committed) ++record_.commits;
      return form;
    case Command::kRdp: {
      int64_t address = BlockAddress(argument_);
      if (address < 0) return config_.nack;
      // A copy, so wrong-checksum alters the answer and not flash.
      std::array<uint8_t, kPageSize> block;
      std::copy_n(flash_.begin() + address, kPageSize, block.begin());
      if (wrong) block[0] ^= 0xFF;
      return Expand(form, 0, block.data());
    }
    default:
      return Expand(form, 0, nullptr);
  }
}

void DeviceModel::Answer(Command command, const Fault* fault, const std::string& text, uint64_t atMs) {
  std::string bytes = text;
  uint64_t dueMs = atMs + config_.For(command).latencyMs;
  if (!fault) {
    Queue(dueMs, std::move(bytes));
    return;
  }
  // Without delay=, late and split use the reader's delay for the command plus kLateMarginMs;
  // either way the time counts from atMs, not from the usual due time.
  uint64_t lateMs = atMs + (fault->delayMs >= 0 ? static_cast<uint64_t>(fault->delayMs)
                                                : ReaderDelayMs(command) + kLateMarginMs);
  switch (fault->kind) {
    case FaultKind::kNoAnswer:
    case FaultKind::kHangUp:
      return;
    case FaultKind::kLate:
      Queue(lateMs, std::move(bytes));
      return;
    case FaultKind::kSplit: {
      // split= is clamped to the answer's length, else half with at least 1; e.g. a 7-byte answer
      // goes 3 now and 4 late, a 1-byte one wholly now.
      std::size_t now = fault->splitAt >= 0 ? std::min(static_cast<std::size_t>(fault->splitAt), bytes.size())
                                            : std::max<std::size_t>(1, bytes.size() / 2);
      Queue(dueMs, bytes.substr(0, now));
      Queue(lateMs, bytes.size() > now ? bytes.substr(now) : std::string());
      return;
    }
    case FaultKind::kNack:
      Queue(dueMs, config_.nack);
      return;
    case FaultKind::kNotSupported:
      Queue(dueMs, std::string(command == Command::kGfw ? kGfwNotSupported : kNotSupported));
      return;
    case FaultKind::kGarbage:
      Queue(dueMs, fault->text.empty() ? std::string(kNoise) : fault->text);
      return;
    case FaultKind::kWrongChecksum:
      Queue(dueMs, std::move(bytes));
      return;
  }
}

// The line carries one answer after the other: none overtakes one that is late.
void DeviceModel::Queue(uint64_t atMs, std::string bytes) {
  // Empty answers queue nothing and leave lineFreeAtMs_ alone.
  if (bytes.empty()) return;
  // E.g. a late reply due at 900 ms holds back a later 50 ms reply to 900 ms, so out_ stays in
  // time order.
  atMs = std::max(atMs, lineFreeAtMs_);
  lineFreeAtMs_ = atMs;
  out_.push_back({atMs, std::move(bytes)});
}

// Replaces {fw}, {crc}, {block} and {hex} left to right and copies other bytes as they are; with
// no block, {block} and {hex} become nothing.
std::string DeviceModel::Expand(const std::string& form, uint16_t crc, const uint8_t* block) const {
  std::string text;
  for (std::size_t i = 0; i < form.size();) {
    std::string_view rest = std::string_view(form).substr(i);
    if (rest.starts_with("{fw}")) {
      text += config_.firmwareNumber ? "730418" : "730400";
      i += 4;
    } else if (rest.starts_with("{crc}")) {
      char digits[8];
      std::snprintf(digits, sizeof digits, "%.4X", static_cast<unsigned>(crc));
      text += digits;
      i += 5;
    } else if (rest.starts_with("{block}")) {
      if (block) text += BlockRows(block);
      i += 7;
    } else if (rest.starts_with("{hex}")) {
      if (block) text += Hex(block, kPageSize);
      i += 5;
    } else {
      text += form[i++];
    }
  }
  return text;
}

// First configured fault for this command whose occurrence is 0 (every time) or this count, else
// -1, so earlier faults win.
int DeviceModel::FaultFor(Command command, int occurrence) const {
  for (std::size_t i = 0; i < config_.faults.size(); ++i) {
    const Fault& fault = config_.faults[i];
    if (fault.command == command && (fault.occurrence == 0 || fault.occurrence == occurrence)) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

const Fault* DeviceModel::ArmedFault() const {
  return fault_ >= 0 ? &config_.faults[static_cast<std::size_t>(fault_)] : nullptr;
}

}  // namespace qysim

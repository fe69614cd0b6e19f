/*
 * Writes a DeviceRecord as line-based text and parses it back. Each line is a keyword followed by
 * fields separated by single spaces, byte strings are escaped so they hold no space or newline,
 * page data is plain hex, and an end line with the reason comes last. ParseReport rebuilds what
 * FormatReport writes and refuses any unknown or malformed line.
 */
#include "qysim/report.h"

#include <charconv>
#include <optional>
#include <cstdio>
#include <vector>

namespace qysim {
namespace {

constexpr std::string_view kFirstLine = "qy-device-sim report 1";

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

std::string HexOf(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text;
  for (unsigned char b : bytes) {
    text += kDigits[b >> 4];
    text += kDigits[b & 0x0F];
  }
  return text;
}

// Needs an even count of hex digits in either case; an odd length or a non-digit fails and may
// leave bytes partly filled.
bool FromHex(std::string_view text, std::string& bytes) {
  if (text.size() % 2 != 0) return false;
  bytes.clear();
  for (std::size_t i = 0; i < text.size(); i += 2) {
    int high = HexValue(text[i]);
    int low = HexValue(text[i + 1]);
    if (high < 0 || low < 0) return false;
    bytes += static_cast<char>(high * 16 + low);
  }
  return true;
}

template <typename T>
bool Number(std::string_view text, T& value, int base = 10) {
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  return ec == std::errc() && end == text.data() + text.size();
}

// Splits at every single space, so two spaces give an empty field, while a trailing space adds
// none.
std::vector<std::string_view> Fields(std::string_view line) {
  std::vector<std::string_view> fields;
  while (!line.empty()) {
    std::size_t space = line.find(' ');
    fields.push_back(line.substr(0, space));
    if (space == std::string_view::npos) break;
    line.remove_prefix(space + 1);
  }
  return fields;
}

std::string Crc4(uint16_t crc) {
  char digits[8];
  std::snprintf(digits, sizeof digits, "%.4X", static_cast<unsigned>(crc));
  return digits;
}

}  // namespace

std::string EscapeBytes(std::string_view bytes) {
  std::string text;
  for (unsigned char b : bytes) {
    // Space, '\' and every byte outside '!' to '~' become \xNN, so an escaped field holds no
    // space; e.g. "A B" becomes "A\x20B".
    if (b > ' ' && b <= '~' && b != '\\') {
      text += static_cast<char>(b);
    } else {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%.2X", static_cast<unsigned>(b));
      text += escaped;
    }
  }
  return text;
}

bool UnescapeBytes(std::string_view text, std::string& bytes) {
  bytes.clear();
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\') {
      bytes += text[i];
      continue;
    }
    // Each backslash must begin a complete \xNN.
    if (text.size() - i < 4 || text[i + 1] != 'x') return false;
    int high = HexValue(text[i + 2]);
    int low = HexValue(text[i + 3]);
    if (high < 0 || low < 0) return false;
    bytes += static_cast<char>(high * 16 + low);
    i += 3;
  }
  return true;
}

std::string FormatReport(const DeviceRecord& record, std::string_view endReason) {
  std::string text(kFirstLine);
  text += '\n';
  for (const ReceivedCommand& command : record.commands) {
    text += "command ";
    text += CommandName(command.command);
    // Command times are not written; ParseReport sets them to 0.
    if (!command.argument.empty()) text += ' ' + EscapeBytes(command.argument);
    text += '\n';
  }
  for (const PageWrite& page : record.pages) {
    char address[16] = "none";
    // A page refused for its address shows as none.
    if (page.address >= 0) std::snprintf(address, sizeof address, "%.6X", static_cast<unsigned>(page.address));
    text += "page " + std::string(address) + ' ' + HexOf(page.data) + '\n';
  }
  for (const std::string& run : record.invalid) text += "invalid " + EscapeBytes(run) + '\n';
  for (const std::string& crc : record.crcAnswered) text += "crc " + crc + '\n';
  for (const GuardReceived& guard : record.guards) {
    text += "guard " + EscapeBytes(guard.word) + (guard.committed ? " ok\n" : " wrong\n");
  }
  text += "erases " + std::to_string(record.erases) + '\n';
  text += "commits " + std::to_string(record.commits) + '\n';
  text += "data-crc " + Crc4(record.dataCrc) + '\n';
  text += record.hungUp ? "hangup 1\n" : "hangup 0\n";
  text += "end " + std::string(endReason) + '\n';
  return text;
}

bool ParseReport(std::string_view text, DeviceRecord& record, std::string& endReason) {
  // Starts from an empty record so a failed parse never mixes in older data.
  record = DeviceRecord();
  endReason.clear();
  bool first = true;
  bool ended = false;
  while (!text.empty()) {
    std::size_t newline = text.find('\n');
    // Each line needs its newline, and nothing may follow the end line.
    if (newline == std::string_view::npos || ended) return false;
    std::string_view line = text.substr(0, newline);
    text.remove_prefix(newline + 1);
    if (first) {
      if (line != kFirstLine) return false;
      first = false;
      continue;
    }
    std::vector<std::string_view> f = Fields(line);
    if (f.empty()) return false;
    std::string bytes;
    // The argument field is optional because an empty argument is written without one.
    if (f[0] == "command" && (f.size() == 2 || f.size() == 3)) {
      std::optional<Command> command = CommandFromName(f[1]);
      if (!command || (f.size() == 3 && !UnescapeBytes(f[2], bytes))) return false;
      record.commands.push_back({*command, bytes, 0});
    } else if (f[0] == "page" && f.size() == 3) {
      PageWrite page;
      if (f[1] != "none" && !Number(f[1], page.address, 16)) return false;
      if (!FromHex(f[2], page.data)) return false;
      record.pages.push_back(std::move(page));
    } else if (f[0] == "invalid" && f.size() == 2 && UnescapeBytes(f[1], bytes)) {
      record.invalid.push_back(bytes);
    } else if (f[0] == "crc" && f.size() == 2) {
      record.crcAnswered.emplace_back(f[1]);
    } else if (f[0] == "guard" && f.size() == 3 && UnescapeBytes(f[1], bytes) &&
               (f[2] == "ok" || f[2] == "wrong")) {
      record.guards.push_back({bytes, f[2] == "ok"});
    } else if (f[0] == "erases" && f.size() == 2 && Number(f[1], record.erases)) {
    } else if (f[0] == "commits" && f.size() == 2 && Number(f[1], record.commits)) {
    } else if (f[0] == "data-crc" && f.size() == 2 && Number(f[1], record.dataCrc, 16)) {
    } else if (f[0] == "hangup" && f.size() == 2 && (f[1] == "0" || f[1] == "1")) {
      record.hungUp = f[1] == "1";
    } else if (f[0] == "end" && f.size() == 2) {
      endReason = std::string(f[1]);
      ended = true;
    } else {
      return false;
    }
  }
  // A report with no end line is incomplete and fails.
  return ended;
}

}  // namespace qysim

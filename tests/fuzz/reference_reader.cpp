#include "reference_reader.h"

#include <cerrno>
#include <cstdlib>

namespace qyfuzz {
namespace {

constexpr size_t kLongestLine = 2095;
constexpr uint32_t kBlank = 0xFF;

// Lays the token stream into a blank image; 0 when a byte would fall outside it.
ReferenceLoad Lay(const std::vector<uint32_t>& tokens, size_t size) {
  ReferenceLoad load;
  load.cells.assign(size, kBlank);
  load.result = 1;
  uint64_t address = 0;
  for (uint32_t token : tokens) {
    if (token > 0xFF) {
      address = token;
    } else if (address < size) {
      load.cells[address++] = token;
    } else {
      load.result = 0;
    }
  }
  return load;
}

// A UTF-8 byte-order mark counts only as the file's first three bytes.
std::string WithoutLeadingMark(const std::string& text) {
  static const std::string mark = "\xEF\xBB\xBF";
  return text.compare(0, mark.size(), mark) == 0 ? text.substr(mark.size()) : text;
}

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

}  // namespace

std::vector<std::string> ReferenceLines(const std::string& text, bool& cut) {
  std::vector<std::string> lines;
  cut = false;
  for (size_t pos = 0; pos < text.size();) {
    const size_t lf = text.find('\n', pos);
    std::string line = text.substr(pos, lf == std::string::npos ? std::string::npos : lf - pos);
    if (lf != std::string::npos && !line.empty() && line.back() == '\r') line.pop_back();
    if (line.size() > kLongestLine) {
      line.resize(kLongestLine);
      cut = true;
    }
    lines.push_back(line.substr(0, line.find('\0')));
    if (cut || lf == std::string::npos) break;
    pos = lf + 1;
  }
  return lines;
}

uint32_t ReferenceHex(const std::string& field, bool* digits, std::string* rest) {
  const char* begin = field.c_str();
  char* end = nullptr;
  errno = 0;
  const unsigned long long value = std::strtoull(begin, &end, 16);
  const bool any = end != begin;
  if (digits) *digits = any;
  if (rest) *rest = field.substr(static_cast<size_t>(end - begin));
  if (!any) return 0;
  const char* first = begin;
  while (IsSpace(*first)) ++first;
  const bool negative = *first == '-';
  if (errno == ERANGE) return 0xFFFFFFFFu;
  const unsigned long long magnitude = negative ? 0ull - value : value;
  if (magnitude > 0xFFFFFFFFull) return 0xFFFFFFFFu;
  return negative ? 0u - static_cast<uint32_t>(magnitude) : static_cast<uint32_t>(magnitude);
}

ReferenceLoad ReferenceTxtLoad(const std::string& text, size_t size) {
  bool cut = false;
  std::vector<uint32_t> tokens;
  Refusal refusal = Refusal::kNone;
  int refusedLine = 0;
  const auto refuse = [&](Refusal why, int line) {
    if (refusal != Refusal::kNone) return;
    refusal = why;
    refusedLine = line;
  };
  if (text.compare(0, 2, "\xFF\xFE") == 0 || text.compare(0, 2, "\xFE\xFF") == 0) refuse(Refusal::kUtf16, 1);

  // Where the next data byte goes, to find the first one past the image.
  uint64_t next = 0;
  const auto add = [&](uint32_t token, int line) {
    tokens.push_back(token);
    if (token > 0xFF)
      next = token;
    else if (next >= size)
      refuse(Refusal::kBeyondImage, line);
    else
      ++next;
  };

  const std::vector<std::string> lines = ReferenceLines(WithoutLeadingMark(text), cut);
  int number = 0;
  for (const std::string& line : lines) {
    ++number;
    if (!line.empty() && line[0] == '@') {
      bool digits = false;
      std::string rest;
      const uint32_t address = ReferenceHex(line.substr(1), &digits, &rest);
      bool blankRest = true;
      for (char c : rest) blankRest = blankRest && IsSpace(c);
      if (!digits || !blankRest) refuse(Refusal::kAddressNotNumber, number);
      if (digits && address <= 0xFF) refuse(Refusal::kLowAddress, number);
      if (digits) add(address, number);
    } else if (line.empty() || line[0] != 'q') {
      for (size_t at = 0; at < line.size();) {
        while (at < line.size() && IsSpace(line[at])) ++at;
        size_t end = at;
        while (end < line.size() && !IsSpace(line[end])) ++end;
        if (end > at) {
          std::string rest;
          const uint32_t value = ReferenceHex(line.substr(at, end - at), nullptr, &rest);
          if (!rest.empty()) refuse(Refusal::kNotHex, number);
          add(value, number);
        }
        at = end;
      }
    }
    if (cut && number == static_cast<int>(lines.size())) refuse(Refusal::kLongLine, number);
  }
  ReferenceLoad load = Lay(tokens, size);
  if (cut || refusal != Refusal::kNone) load.result = 0;
  load.refusal = refusal;
  load.refusedLine = refusedLine;
  return load;
}

ReferenceLoad ReferenceHexLoad(const std::string& text, size_t size) {
  bool cut = false;
  bool whole = true;
  std::vector<uint32_t> tokens;
  for (const std::string& line : ReferenceLines(WithoutLeadingMark(text), cut)) {
    if (line.size() < 7) continue;
    auto field = [&line](size_t at) { return at >= line.size() ? 0u : ReferenceHex(line.substr(at, 2)); };
    const uint32_t count = field(1);
    if (field(7) != 0) continue;
    for (uint32_t i = 0; i < count; ++i) {
      const size_t at = 9 + 2 * static_cast<size_t>(i);
      if (at > line.size()) {
        whole = false;
        break;
      }
      tokens.push_back(field(at));
    }
  }
  // The filler after the data is blank and covers only blank cells; it never fails the
  // load, even where it would run past the image: there is nothing of it to lay.
  ReferenceLoad load = Lay(tokens, size);
  if (cut || !whole) load.result = 0;
  return load;
}

}  // namespace qyfuzz

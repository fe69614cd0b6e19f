// A reference reader of firmware files, written from the rules of the two file forms and
// sharing no code with PrgFileUpdater: what the image must hold after a load, and what the
// load must give. The fuzz targets compare the real readers with it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qyfuzz {

// Why the text form refuses a file: what it cannot place. A refused file is still laid
// into the image as it was read, but the load gives 0.
enum class Refusal {
  kNone,
  kNotHex,            // a piece of a data line that is not one hexadecimal number
  kUtf16,             // FF FE or FE FF as the first two bytes
  kLowAddress,        // an '@' line whose number is 0xFF or below
  kAddressNotNumber,  // an '@' line whose rest is not one hexadecimal number
  kLongLine,          // a line longer than 2095 characters
  kBeyondImage,       // a data byte that would lie past the image's end
};

struct ReferenceLoad {
  std::vector<uint32_t> cells;  // the whole image
  int result = 0;               // what the load gives
  // The first fault in reading order: on one line the pieces from left to right, a piece's
  // form before its place, and a cut after the line's pieces.
  Refusal refusal = Refusal::kNone;
  int refusedLine = 0;  // the first refused line, from 1
};

// The lines as the readers take them: a line ends at LF, a CR right before the LF belongs
// to the line end, a line longer than 2095 characters is cut there and ends the reading
// (`cut`). Each line is its text up to its first NUL.
std::vector<std::string> ReferenceLines(const std::string& text, bool& cut);

// strtoul with base 16 where unsigned long has 32 bits; *rest is what follows the number
// (the whole field when it holds none).
uint32_t ReferenceHex(const std::string& field, bool* digits = nullptr, std::string* rest = nullptr);

// Both forms skip a UTF-8 byte-order mark at the very start of the text.
// The firmware text form: '@' lines, data lines, 'q' lines; only it refuses files.
ReferenceLoad ReferenceTxtLoad(const std::string& text, size_t size);
// The ':' record form of mode 6.
ReferenceLoad ReferenceHexLoad(const std::string& text, size_t size);

}  // namespace qyfuzz

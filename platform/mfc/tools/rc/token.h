// A token of a resource script after preprocessing, with where it came from.
#pragma once

#include <cstdint>
#include <string>

namespace qyrc {

struct Token {
  enum Kind { kIdentifier, kNumber, kString, kPunct, kEnd };
  Kind kind = kEnd;
  std::string text;     // identifier, punctuation, or the decoded string
  int64_t number = 0;   // value of a number
  std::string file;
  int line = 0;
};

// "file:line" of a token, for messages.
std::string Where(const Token& token);

}  // namespace qyrc

// Integer expressions of script statements: numbers, and the arithmetic that headers
// write their values with, such as (-1) or (WM_USER + 1).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "token.h"

namespace qyrc {

// Evaluates all of tokens as one integer expression (numbers, parentheses, unary + - ~,
// and the binary * / % + - << >> & ^ |, with C's precedence).
bool EvaluateExpression(const std::vector<Token>& tokens, int64_t& value, std::string& error);

// Parses the longest expression that starts at pos, where a comma or a keyword ends
// it; moves pos past it.
bool ParseExpression(const std::vector<Token>& tokens, size_t& pos, int64_t& value, std::string& error);

}  // namespace qyrc

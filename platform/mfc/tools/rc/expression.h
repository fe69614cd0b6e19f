// Integer expressions of #if lines and of script statements.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "token.h"

namespace qyrc {

// Evaluates all of tokens as one C-like integer expression (numbers, parentheses,
// unary - ~ !, and the binary * / % + - << >> < <= > >= == != & ^ | && ||).
bool EvaluateExpression(const std::vector<Token>& tokens, int64_t& value, std::string& error);

// Parses the longest expression that starts at pos, for script statements, where a
// comma or a keyword ends it; moves pos past it.
bool ParseExpression(const std::vector<Token>& tokens, size_t& pos, int64_t& value, std::string& error);

}  // namespace qyrc

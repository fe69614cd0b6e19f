#include "expression.h"

namespace qyrc {

namespace {

class ExpressionParser {
 public:
  ExpressionParser(const std::vector<Token>& tokens, size_t pos) : tokens_(tokens), pos_(pos) {}

  bool Parse(int64_t& value) { return Binary(0, value); }
  size_t Position() const { return pos_; }
  const std::string& Error() const { return error_; }

 private:
  // Binary operators by precedence, lowest first.
  static int Precedence(const std::string& op) {
    static const char* const kLevels[][3] = {{"|"}, {"^"}, {"&"}, {"<<", ">>"}, {"+", "-"}, {"*", "/", "%"}};
    for (int level = 0; level < 6; ++level)
      for (const char* candidate : kLevels[level])
        if (candidate && op == candidate) return level;
    return -1;
  }

  // The operator at the current position, joined from single-character tokens.
  std::string PeekOperator(size_t& length) const {
    length = 0;
    if (pos_ >= tokens_.size() || tokens_[pos_].kind != Token::kPunct) return "";
    const std::string first = tokens_[pos_].text;
    if ((first == "<" || first == ">") && pos_ + 1 < tokens_.size() && tokens_[pos_ + 1].text == first) {
      length = 2;
      return first + first;
    }
    length = 1;
    return first;
  }

  bool Binary(int minLevel, int64_t& value) {
    if (!Unary(value)) return false;
    for (;;) {
      size_t length = 0;
      const std::string op = PeekOperator(length);
      const int level = Precedence(op);
      if (level < 0 || level < minLevel) return true;
      pos_ += length;
      int64_t right = 0;
      if (!Binary(level + 1, right)) return false;
      if ((op == "/" || op == "%") && right == 0) return Fail("division by zero");
      if (op == "|") value |= right;
      else if (op == "^") value ^= right;
      else if (op == "&") value &= right;
      else if (op == "<<") value = static_cast<int64_t>(static_cast<uint64_t>(value) << (right & 63));
      else if (op == ">>") value >>= (right & 63);
      else if (op == "+") value += right;
      else if (op == "-") value -= right;
      else if (op == "*") value *= right;
      else if (op == "/") value /= right;
      else value %= right;
    }
  }

  bool Unary(int64_t& value) {
    if (pos_ >= tokens_.size() || tokens_[pos_].kind == Token::kEnd) return Fail("expression expected");
    const Token& t = tokens_[pos_];
    if (t.kind == Token::kNumber) {
      value = t.number;
      ++pos_;
      return true;
    }
    if (t.kind == Token::kPunct && (t.text == "-" || t.text == "~" || t.text == "+")) {
      ++pos_;
      if (!Unary(value)) return false;
      if (t.text == "-") value = -value;
      else if (t.text == "~") value = ~value;
      return true;
    }
    if (t.kind == Token::kPunct && t.text == "(") {
      ++pos_;
      if (!Binary(0, value)) return false;
      if (pos_ >= tokens_.size() || tokens_[pos_].text != ")") return Fail("')' expected");
      ++pos_;
      return true;
    }
    return Fail("unexpected '" + t.text + "' in an expression");
  }

  bool Fail(const std::string& message) {
    if (error_.empty()) error_ = message;
    return false;
  }

  const std::vector<Token>& tokens_;
  size_t pos_;
  std::string error_;
};

}  // namespace

bool EvaluateExpression(const std::vector<Token>& tokens, int64_t& value, std::string& error) {
  ExpressionParser parser(tokens, 0);
  if (!parser.Parse(value)) {
    error = parser.Error();
    return false;
  }
  if (parser.Position() != tokens.size()) {
    error = "unexpected '" + tokens[parser.Position()].text + "' after an expression";
    return false;
  }
  return true;
}

bool ParseExpression(const std::vector<Token>& tokens, size_t& pos, int64_t& value, std::string& error) {
  ExpressionParser parser(tokens, pos);
  if (!parser.Parse(value)) {
    error = parser.Error();
    return false;
  }
  pos = parser.Position();
  return true;
}

}  // namespace qyrc

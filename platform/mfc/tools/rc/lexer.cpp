#include "lexer.h"

#include <algorithm>
#include <cctype>

namespace qyrc {

std::string Where(const Token& token) { return token.file + ":" + std::to_string(token.line); }

namespace {

bool IsIdentStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool IsIdentChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v'; }

class Lexer {
 public:
  Lexer(std::vector<Token>& tokens, std::vector<std::string>& files) : tokens_(tokens), files_(files) {}

  bool Run(const std::string& text, std::string& error) {
    size_t start = 0;
    while (start < text.size()) {
      size_t end = text.find('\n', start);
      if (end == std::string::npos) end = text.size();
      const std::string line = text.substr(start, end - start);
      start = end + 1;
      size_t first = 0;
      while (first < line.size() && IsBlank(line[first])) ++first;
      if (first < line.size() && line[first] == '#') {
        if (!Directive(line.substr(first + 1))) break;
        continue;  // a marker names the line that follows it
      }
      if (!Line(line)) break;
      ++line_;
    }
    if (!error_.empty()) {
      error = error_;
      return false;
    }
    Token end;
    end.kind = Token::kEnd;
    end.file = tokens_.empty() ? file_ : tokens_.back().file;
    end.line = tokens_.empty() ? 1 : tokens_.back().line;
    tokens_.push_back(end);
    return true;
  }

 private:
  bool Fail(const std::string& message) {
    if (error_.empty()) error_ = file_ + ":" + std::to_string(line_) + ": error: " + message;
    return false;
  }

  // "# N "file" flags" or "#line N "file"": the next line is line N of file.
  bool Directive(const std::string& rest) {
    size_t i = 0;
    while (i < rest.size() && IsBlank(rest[i])) ++i;
    if (rest.compare(i, 4, "line") == 0) i += 4;
    while (i < rest.size() && IsBlank(rest[i])) ++i;
    const size_t digits = i;
    int number = 0;
    while (i < rest.size() && std::isdigit(static_cast<unsigned char>(rest[i])) && number < 100000000)
      number = number * 10 + (rest[i++] - '0');
    if (i == digits) return Fail("'#" + rest + "' is not supported in a resource script");
    while (i < rest.size() && IsBlank(rest[i])) ++i;
    if (i < rest.size() && rest[i] == '"') {
      std::string name;
      for (++i; i < rest.size() && rest[i] != '"'; ++i) {
        if (rest[i] == '\\' && i + 1 < rest.size()) ++i;  // the name's \\ and \"
        name += rest[i];
      }
      file_ = name;
      // <built-in> and <command-line> are no files.
      if (!name.empty() && name[0] != '<' && std::find(files_.begin(), files_.end(), name) == files_.end())
        files_.push_back(name);
    }
    line_ = number;
    return true;
  }

  bool Line(const std::string& text) {
    size_t i = 0;
    while (i < text.size()) {
      const char c = text[i];
      if (std::isspace(static_cast<unsigned char>(c))) {
        ++i;
        continue;
      }
      Token t;
      t.file = file_;
      t.line = line_;
      if (IsIdentStart(c)) {
        size_t e = i;
        while (e < text.size() && IsIdentChar(text[e])) ++e;
        t.kind = Token::kIdentifier;
        t.text = text.substr(i, e - i);
        i = e;
      } else if (std::isdigit(static_cast<unsigned char>(c))) {
        size_t e = i;
        while (e < text.size() && IsIdentChar(text[e])) ++e;
        if (!Number(text.substr(i, e - i), t)) return false;
        i = e;
      } else if (c == '"') {
        if (!String(text, i, t)) return false;
      } else {
        t.kind = Token::kPunct;
        t.text = std::string(1, c);
        ++i;
      }
      tokens_.push_back(t);
    }
    return true;
  }

  bool Number(const std::string& spelling, Token& t) {
    std::string digits = spelling;
    while (!digits.empty() && (digits.back() == 'L' || digits.back() == 'l' || digits.back() == 'U' || digits.back() == 'u'))
      digits.pop_back();
    size_t used = 0;
    try {
      t.number = static_cast<int64_t>(std::stoull(digits, &used, 0));
    } catch (...) {
      used = 0;
    }
    if (digits.empty() || used != digits.size()) return Fail("bad number '" + spelling + "'");
    t.kind = Token::kNumber;
    t.text = spelling;
    return true;
  }

  // A text in quotation marks from text[i]; "" inside it stands for one quotation mark.
  bool String(const std::string& text, size_t& i, Token& t) {
    ++i;
    std::string value;
    while (i < text.size()) {
      const char d = text[i];
      if (d == '"') {
        if (i + 1 < text.size() && text[i + 1] == '"') {
          value += '"';
          i += 2;
          continue;
        }
        ++i;
        t.kind = Token::kString;
        t.text = value;
        return true;
      }
      if (d == '\\' && i + 1 < text.size()) {
        const char n = text[i + 1];
        i += 2;
        switch (n) {
          case 'n': value += '\n'; break;
          case 'r': value += '\r'; break;
          case 't': value += '\t'; break;
          case 'a': value += '\a'; break;
          case '0': value += '\0'; break;
          case '\\': value += '\\'; break;
          case '"': value += '"'; break;
          default: value += '\\'; value += n; break;
        }
        continue;
      }
      value += d;
      ++i;
    }
    return Fail("string without its closing quotation mark");
  }

  std::vector<Token>& tokens_;
  std::vector<std::string>& files_;
  std::string file_;
  int line_ = 1;
  std::string error_;
};

}  // namespace

bool LexPreprocessed(const std::string& text, std::vector<Token>& tokens, std::vector<std::string>& files,
                     std::string& error) {
  Lexer lexer(tokens, files);
  return lexer.Run(text, error);
}

}  // namespace qyrc

#include "preprocessor.h"

#include <cctype>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "expression.h"

namespace qyrc {

namespace fs = std::filesystem;

std::string Where(const Token& token) { return token.file + ":" + std::to_string(token.line); }

namespace {

bool ReadFile(const std::string& path, std::string& text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream buffer;
  buffer << in.rdbuf();
  text = buffer.str();
  return true;
}

// Replaces comments by blanks, keeping the line breaks so that line numbers hold.
std::string StripComments(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (c == '"' || c == '\'') {
      out += c;
      ++i;
      while (i < text.size() && text[i] != c && text[i] != '\n') {
        if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] != '\n') out += text[i++];
        out += text[i++];
      }
      if (i < text.size() && text[i] == c) out += text[i++];
    } else if (c == '/' && i + 1 < text.size() && text[i + 1] == '/') {
      while (i < text.size() && text[i] != '\n') ++i;
    } else if (c == '/' && i + 1 < text.size() && text[i + 1] == '*') {
      i += 2;
      while (i < text.size() && !(text[i] == '*' && i + 1 < text.size() && text[i + 1] == '/')) {
        if (text[i] == '\n') out += '\n';
        ++i;
      }
      i += 2;
      out += ' ';
    } else {
      out += c;
      ++i;
    }
  }
  return out;
}

bool IsIdentStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool IsIdentChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

std::string Trim(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
  return s.substr(b, e - b);
}

}  // namespace

Preprocessor::Preprocessor(std::vector<std::string> includeDirs) : includeDirs_(std::move(includeDirs)) {}

void Preprocessor::Define(const std::string& name, const std::string& value) { macros_[name] = value; }

bool Preprocessor::Fail(const std::string& file, int line, const std::string& message) {
  if (error_.empty()) error_ = file + ":" + std::to_string(line) + ": error: " + message;
  return false;
}

bool Preprocessor::Run(const std::string& path, std::vector<Token>& tokens, std::string& error) {
  error_.clear();
  const bool ok = ProcessFile(path, true, tokens);
  if (ok) {
    Token end;
    end.kind = Token::kEnd;
    end.file = path;
    end.line = tokens.empty() ? 1 : tokens.back().line;
    tokens.push_back(end);
  }
  error = error_;
  return ok;
}

bool Preprocessor::ProcessFile(const std::string& path, bool script, std::vector<Token>& tokens) {
  std::string raw;
  if (!ReadFile(path, raw)) return Fail(path, 0, "cannot read the file");
  const std::string canonical = fs::weakly_canonical(path).string();
  for (const std::string& seen : files_)
    if (fs::weakly_canonical(seen).string() == canonical && !script) return true;  // each header once
  files_.push_back(path);

  const std::string dir = fs::path(path).parent_path().string();
  const std::string text = StripComments(raw);
  std::vector<Conditional> conditionals;
  std::istringstream lines(text);
  std::string line;
  int number = 0;
  while (std::getline(lines, line)) {
    ++number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::string trimmed = Trim(line);
    const bool active = conditionals.empty() || conditionals.back().active;
    if (!trimmed.empty() && trimmed[0] == '#') {
      if (!Directive(Trim(trimmed.substr(1)), path, number, dir, conditionals, tokens)) return false;
      continue;
    }
    if (!active || !script || trimmed.empty()) continue;
    std::vector<Token> lexed, expanded;
    if (!Lex(line, path, number, lexed)) return false;
    if (!Expand(lexed, expanded, 0)) return false;
    tokens.insert(tokens.end(), expanded.begin(), expanded.end());
  }
  if (!conditionals.empty()) return Fail(path, number, "#if without #endif");
  return true;
}

bool Preprocessor::Directive(const std::string& text, const std::string& file, int line, const std::string& dir,
                             std::vector<Conditional>& conditionals, std::vector<Token>& tokens) {
  size_t nameEnd = 0;
  while (nameEnd < text.size() && IsIdentChar(text[nameEnd])) ++nameEnd;
  const std::string name = text.substr(0, nameEnd);
  const std::string rest = Trim(text.substr(nameEnd));
  const bool active = conditionals.empty() || conditionals.back().active;

  if (name == "ifdef" || name == "ifndef") {
    const bool defined = macros_.count(rest) != 0;
    const bool take = active && (name == "ifdef" ? defined : !defined);
    conditionals.push_back({take, take, active});
    return true;
  }
  if (name == "if") {
    bool value = false;
    if (active && !EvaluateCondition(rest, file, line, value)) return false;
    conditionals.push_back({active && value, active && value, active});
    return true;
  }
  if (name == "elif" || name == "else") {
    if (conditionals.empty()) return Fail(file, line, "#" + name + " without #if");
    Conditional& c = conditionals.back();
    bool value = true;
    if (name == "elif" && c.outerActive && !c.taken && !EvaluateCondition(rest, file, line, value)) return false;
    c.active = c.outerActive && !c.taken && value;
    c.taken = c.taken || c.active;
    return true;
  }
  if (name == "endif") {
    if (conditionals.empty()) return Fail(file, line, "#endif without #if");
    conditionals.pop_back();
    return true;
  }
  if (!active) return true;

  if (name == "define") {
    size_t e = 0;
    while (e < rest.size() && IsIdentChar(rest[e])) ++e;
    if (e == 0) return Fail(file, line, "#define without a name");
    if (e < rest.size() && rest[e] == '(') return true;  // function-like: not needed by scripts
    macros_[rest.substr(0, e)] = Trim(rest.substr(e));
    return true;
  }
  if (name == "undef") {
    macros_.erase(rest);
    return true;
  }
  if (name == "include") {
    if (rest.size() < 2) return Fail(file, line, "#include without a file name");
    const char open = rest[0];
    const char close = open == '<' ? '>' : '"';
    const size_t end = rest.find(close, 1);
    if ((open != '<' && open != '"') || end == std::string::npos) return Fail(file, line, "bad #include");
    const std::string target = rest.substr(1, end - 1);
    std::vector<std::string> search;
    if (open == '"') search.push_back(dir);
    search.insert(search.end(), includeDirs_.begin(), includeDirs_.end());
    for (const std::string& d : search) {
      const fs::path candidate = d.empty() ? fs::path(target) : fs::path(d) / target;
      if (fs::is_regular_file(candidate)) {
        const std::string ext = candidate.extension().string();
        const bool script = ext == ".rc" || ext == ".rc2" || ext == ".dlg";
        return ProcessFile(candidate.string(), script, tokens);
      }
    }
    // The language's own headers, pulled in by the platform headers, hold nothing for
    // a script.
    if (open == '<') return true;
    return Fail(file, line, "cannot find include file \"" + target + "\"");
  }
  if (name == "error") return Fail(file, line, "#error " + rest);
  return true;  // #pragma and the rest say nothing to a resource script
}

bool Preprocessor::Lex(const std::string& text, const std::string& file, int line, std::vector<Token>& out) {
  size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    Token t;
    t.file = file;
    t.line = line;
    if (std::isspace(static_cast<unsigned char>(c))) {
      ++i;
      continue;
    }
    if (IsIdentStart(c)) {
      size_t e = i;
      while (e < text.size() && IsIdentChar(text[e])) ++e;
      t.kind = Token::kIdentifier;
      t.text = text.substr(i, e - i);
      i = e;
    } else if (std::isdigit(static_cast<unsigned char>(c))) {
      size_t e = i;
      while (e < text.size() && IsIdentChar(text[e])) ++e;
      std::string digits = text.substr(i, e - i);
      while (!digits.empty() && (digits.back() == 'L' || digits.back() == 'l' || digits.back() == 'U' || digits.back() == 'u'))
        digits.pop_back();
      size_t used = 0;
      try {
        t.number = static_cast<int64_t>(std::stoull(digits, &used, 0));
      } catch (...) {
        used = 0;
      }
      if (digits.empty() || used != digits.size()) return Fail(file, line, "bad number '" + text.substr(i, e - i) + "'");
      t.kind = Token::kNumber;
      t.text = text.substr(i, e - i);
      i = e;
    } else if (c == '"') {
      ++i;
      std::string value;
      bool closed = false;
      while (i < text.size()) {
        const char d = text[i];
        if (d == '"') {
          if (i + 1 < text.size() && text[i + 1] == '"') {  // "" stands for one quotation mark
            value += '"';
            i += 2;
            continue;
          }
          ++i;
          closed = true;
          break;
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
      if (!closed) return Fail(file, line, "string without its closing quotation mark");
      t.kind = Token::kString;
      t.text = value;
    } else {
      t.kind = Token::kPunct;
      t.text = std::string(1, c);
      ++i;
    }
    out.push_back(t);
  }
  return true;
}

bool Preprocessor::Expand(const std::vector<Token>& in, std::vector<Token>& out, int depth) {
  if (depth > 32) return Fail(in.empty() ? "" : in[0].file, in.empty() ? 0 : in[0].line, "macro expansion too deep");
  for (const Token& t : in) {
    auto macro = t.kind == Token::kIdentifier ? macros_.find(t.text) : macros_.end();
    if (macro == macros_.end()) {
      out.push_back(t);
      continue;
    }
    std::vector<Token> body;
    if (!Lex(macro->second, t.file, t.line, body)) return false;
    if (!Expand(body, out, depth + 1)) return false;
  }
  return true;
}

bool Preprocessor::EvaluateCondition(const std::string& text, const std::string& file, int line, bool& result) {
  std::vector<Token> lexed;
  if (!Lex(text, file, line, lexed)) return false;
  // defined X and defined(X) are answered before the macros are expanded.
  std::vector<Token> resolved;
  for (size_t i = 0; i < lexed.size(); ++i) {
    if (lexed[i].kind == Token::kIdentifier && lexed[i].text == "defined") {
      size_t j = i + 1;
      const bool paren = j < lexed.size() && lexed[j].text == "(";
      if (paren) ++j;
      if (j >= lexed.size() || lexed[j].kind != Token::kIdentifier) return Fail(file, line, "bad defined()");
      Token v = lexed[j];
      v.kind = Token::kNumber;
      v.number = macros_.count(lexed[j].text) ? 1 : 0;
      resolved.push_back(v);
      i = j + (paren ? 1 : 0);
      continue;
    }
    resolved.push_back(lexed[i]);
  }
  std::vector<Token> expanded;
  if (!Expand(resolved, expanded, 0)) return false;
  for (Token& t : expanded)
    if (t.kind == Token::kIdentifier) {  // an unknown name counts as 0, as in C
      t.kind = Token::kNumber;
      t.number = 0;
    }
  int64_t value = 0;
  std::string message;
  if (!EvaluateExpression(expanded, value, message)) return Fail(file, line, message);
  result = value != 0;
  return true;
}

}  // namespace qyrc

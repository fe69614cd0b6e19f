#include "parser.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "expression.h"

namespace qyrc {

namespace fs = std::filesystem;

namespace {

// Documented values the statements imply; a script need not include a header for them.
constexpr uint32_t kWsPopup = 0x80000000u, kWsChild = 0x40000000u, kWsVisible = 0x10000000u,
                   kWsCaption = 0x00C00000u, kWsBorder = 0x00800000u, kWsSysMenu = 0x00080000u,
                   kWsGroup = 0x00020000u, kWsTabStop = 0x00010000u, kDsSetFont = 0x40u, kSsLeft = 0,
                   kSsCenter = 1, kSsRight = 2, kBsPushButton = 0, kBsDefPushButton = 1;

// The standard resource types read no further than their name; taken for a type of the
// script's own, they would come out as bytes under the wrong type.
bool IsUnsupportedType(const std::string& type) {
  static const char* const kTypes[] = {"DIALOG", "MENU",         "MENUEX",      "ACCELERATORS", "CURSOR",
                                       "FONT",   "FONTDIR",      "RCDATA",      "HTML",         "MESSAGETABLE",
                                       "TEXTINCLUDE", "DLGINCLUDE", "ANICURSOR", "ANIICON",     "PLUGPLAY", "VXD"};
  for (const char* candidate : kTypes)
    if (type == candidate) return true;
  return false;
}

int MakeLangId(int primary, int sub) { return (sub << 10) | primary; }

uint32_t Le32(const std::vector<uint8_t>& d, size_t at) {
  return static_cast<uint32_t>(d[at]) | static_cast<uint32_t>(d[at + 1]) << 8 | static_cast<uint32_t>(d[at + 2]) << 16 |
         static_cast<uint32_t>(d[at + 3]) << 24;
}
uint16_t Le16(const std::vector<uint8_t>& d, size_t at) {
  return static_cast<uint16_t>(d[at] | d[at + 1] << 8);
}

class Parser {
 public:
  Parser(const std::vector<Token>& tokens, const std::string& dir, Script& script, std::vector<std::string>& files)
      : t_(tokens), dir_(dir), script_(script), files_(files) {}

  bool Run(std::string& error) {
    const bool ok = Statements();
    error = error_;
    return ok;
  }

 private:
  const Token& Peek(size_t ahead = 0) const { return t_[std::min(pos_ + ahead, t_.size() - 1)]; }
  bool AtEnd() const { return Peek().kind == Token::kEnd; }
  bool IsWord(const char* word, size_t ahead = 0) const {
    return Peek(ahead).kind == Token::kIdentifier && Peek(ahead).text == word;
  }
  bool IsPunct(const char* p) const { return Peek().kind == Token::kPunct && Peek().text == p; }
  bool IsBegin() const { return IsWord("BEGIN") || IsPunct("{"); }
  bool IsEndBlock() const { return IsWord("END") || IsPunct("}"); }

  bool Fail(const std::string& message) {
    if (error_.empty()) error_ = Where(Peek()) + ": error: " + message;
    return false;
  }

  bool Expect(const char* punct) {
    if (!IsPunct(punct)) return Fail(std::string("'") + punct + "' expected, found '" + Peek().text + "'");
    ++pos_;
    return true;
  }
  bool SkipComma() {
    if (IsPunct(",")) ++pos_;
    return true;
  }
  bool ExpectBegin() {
    if (!IsBegin()) return Fail("BEGIN expected, found '" + Peek().text + "'");
    ++pos_;
    return true;
  }

  bool Number(int64_t& value) {
    std::string message;
    if (Peek().kind == Token::kIdentifier && !IsWord("NOT"))
      return Fail("'" + Peek().text + "' is not defined");
    if (!ParseExpression(t_, pos_, value, message)) return Fail(message);
    return true;
  }
  bool Int(int& value) {
    int64_t v = 0;
    if (!Number(v)) return false;
    value = static_cast<int>(v);
    return true;
  }
  bool String(std::string& value) {
    if (Peek().kind != Token::kString) return Fail("a text in quotation marks expected, found '" + Peek().text + "'");
    value = Peek().text;
    ++pos_;
    return true;
  }
  bool Ints(int* values, int count) {
    for (int i = 0; i < count; ++i) {
      if (i && !Expect(",")) return false;
      if (!Int(values[i])) return false;
    }
    return true;
  }

  // One operand of a style list: a number or a parenthesised expression.
  bool StyleOperand(int64_t& value) {
    if (IsPunct("(")) {
      int depth = 0;
      const size_t start = pos_;
      do {
        if (AtEnd()) return Fail("')' expected");
        if (IsPunct("(")) ++depth;
        if (IsPunct(")")) --depth;
        ++pos_;
      } while (depth > 0);
      std::vector<Token> inner(t_.begin() + static_cast<long>(start), t_.begin() + static_cast<long>(pos_));
      std::string message;
      if (!EvaluateExpression(inner, value, message)) return Fail(message);
      return true;
    }
    if (Peek().kind == Token::kNumber) {
      value = Peek().number;
      ++pos_;
      return true;
    }
    if (Peek().kind == Token::kIdentifier) return Fail("'" + Peek().text + "' is not defined");
    return Fail("a style expected, found '" + Peek().text + "'");
  }

  // A style list: operands joined by '|', each possibly preceded by NOT, which takes its
  // bits away from the default instead of adding them.
  bool Style(uint32_t& style) {
    for (;;) {
      const bool negate = IsWord("NOT");
      if (negate) ++pos_;
      int64_t value = 0;
      if (!StyleOperand(value)) return false;
      if (negate) style &= ~static_cast<uint32_t>(value);
      else style |= static_cast<uint32_t>(value);
      if (!IsPunct("|")) return true;
      ++pos_;
    }
  }

  bool ReadBytes(const std::string& name, std::vector<uint8_t>& data, std::string& path) {
    std::string relative = name;
    for (char& c : relative)
      if (c == '\\') c = '/';
    const fs::path candidate = fs::path(relative).is_absolute() ? fs::path(relative) : fs::path(dir_) / relative;
    std::ifstream in(candidate, std::ios::binary);
    if (!in) return Fail("cannot read \"" + name + "\"");
    data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    path = candidate.string();
    files_.push_back(path);
    return true;
  }

  bool CheckIcon(BinaryDecl& b) {
    const auto& d = b.data;
    if (d.size() < 22 || Le16(d, 0) != 0 || Le16(d, 2) != 1 || Le16(d, 4) == 0)
      return Fail("\"" + b.file + "\" is not an icon file");
    b.width = d[6] ? d[6] : 256;
    b.height = d[7] ? d[7] : 256;
    b.bitsPerPixel = Le16(d, 12);
    const uint32_t size = Le32(d, 14), offset = Le32(d, 18);
    if (offset > d.size() || size > d.size() - offset) return Fail("\"" + b.file + "\" is cut short");
    return true;
  }

  bool CheckBitmap(BinaryDecl& b) {
    const auto& d = b.data;
    if (d.size() < 54 || d[0] != 'B' || d[1] != 'M') return Fail("\"" + b.file + "\" is not a bitmap file");
    b.width = static_cast<int>(Le32(d, 18));
    b.height = static_cast<int>(Le32(d, 22));
    if (b.height < 0) b.height = -b.height;
    b.bitsPerPixel = Le16(d, 28);
    if (Le32(d, 10) > d.size()) return Fail("\"" + b.file + "\" is cut short");
    return true;
  }

  bool AddBinary(BinaryDecl b) {
    for (const BinaryDecl& other : script_.binaries)
      if (other.type == b.type && other.id == b.id) return Fail("resource " + b.type + " " + std::to_string(b.id) + " declared twice");
    script_.binaries.push_back(std::move(b));
    return true;
  }

  bool Statements() {
    while (!AtEnd()) {
      if (IsWord("LANGUAGE")) {
        ++pos_;
        int ids[2];
        if (!Ints(ids, 2)) return false;
        language_ = MakeLangId(ids[0], ids[1]);
        continue;
      }
      if (IsWord("STRINGTABLE")) {
        ++pos_;
        if (!StringTable()) return false;
        continue;
      }
      int id = 0;
      if (Peek().kind == Token::kIdentifier) return Fail("resource names must be numbers: '" + Peek().text + "' is not defined");
      if (!Int(id)) return false;
      if (Peek().kind == Token::kNumber) {
        const std::string type = "#" + std::to_string(Peek().number);
        ++pos_;
        if (!Custom(id, type)) return false;
        continue;
      }
      if (Peek().kind != Token::kIdentifier) return Fail("a resource type expected after " + std::to_string(id));
      const std::string type = Peek().text;
      if (IsUnsupportedType(type)) return Fail(type + " resources are not supported");
      ++pos_;
      bool ok;
      if (type == "DIALOGEX") ok = Dialog(id);
      else if (type == "VERSIONINFO") ok = Version();
      else ok = Custom(id, type);
      if (!ok) return false;
    }
    return true;
  }

  bool StringTable() {
    while (!IsBegin()) {
      if (AtEnd()) return Fail("BEGIN expected");
      if (IsWord("LANGUAGE")) {
        ++pos_;
        int ids[2];
        if (!Ints(ids, 2)) return false;
        language_ = MakeLangId(ids[0], ids[1]);
      } else {
        ++pos_;  // CHARACTERISTICS and VERSION say nothing here
      }
    }
    ++pos_;
    while (!IsEndBlock()) {
      if (AtEnd()) return Fail("END expected");
      StringDecl s;
      s.language = language_;
      if (!Int(s.id)) return false;
      SkipComma();
      if (!String(s.text)) return false;
      for (const StringDecl& other : script_.strings)
        if (other.id == s.id) return Fail("string " + std::to_string(s.id) + " declared twice");
      script_.strings.push_back(s);
    }
    ++pos_;
    return true;
  }

  bool Dialog(int id) {
    DialogDecl d;
    d.id = id;
    d.language = language_;
    int box[4];
    if (!Ints(box, 4)) return false;
    d.x = box[0], d.y = box[1], d.cx = box[2], d.cy = box[3];
    if (IsPunct(",")) {  // help identifier
      ++pos_;
      int help = 0;
      if (!Int(help)) return false;
    }
    bool styled = false;
    while (!IsBegin()) {
      if (AtEnd()) return Fail("BEGIN expected");
      const std::string word = Peek().text;
      ++pos_;
      if (word == "STYLE") {
        styled = true;
        d.style = 0;
        if (!Style(d.style)) return false;
      } else if (word == "EXSTYLE") {
        if (!Style(d.exStyle)) return false;
      } else if (word == "CAPTION") {
        if (!String(d.caption)) return false;
      } else if (word == "FONT") {
        if (!Int(d.pointSize) || !Expect(",") || !String(d.fontName)) return false;
        int extra[3] = {0, 0, 0};
        for (int i = 0; i < 3 && IsPunct(","); ++i) {
          ++pos_;
          if (!Int(extra[i])) return false;
        }
        d.weight = extra[0], d.italic = extra[1], d.charset = extra[2];
      } else if (word == "LANGUAGE") {
        int ids[2];
        if (!Ints(ids, 2)) return false;
        d.language = MakeLangId(ids[0], ids[1]);
      } else {
        return Fail("'" + word + "' is not supported in a dialog");
      }
    }
    ++pos_;
    if (!styled) d.style = kWsPopup | kWsBorder | kWsSysMenu;
    if (!d.caption.empty()) d.style |= kWsCaption;
    if (!d.fontName.empty()) d.style |= kDsSetFont;
    while (!IsEndBlock()) {
      if (AtEnd()) return Fail("END expected");
      ControlDecl c;
      if (!Control(c)) return false;
      d.controls.push_back(c);
    }
    ++pos_;
    for (const DialogDecl& other : script_.dialogs)
      if (other.id == d.id) return Fail("dialog " + std::to_string(d.id) + " declared twice");
    script_.dialogs.push_back(d);
    return true;
  }

  bool ControlText(ControlDecl& c) {
    if (Peek().kind == Token::kString) return String(c.text);
    c.hasText = false;
    return Int(c.textOrdinal);
  }

  bool Control(ControlDecl& c) {
    const std::string word = Peek().text;
    c.line = Peek().line;
    if (Peek().kind != Token::kIdentifier) return Fail("a control expected, found '" + word + "'");
    ++pos_;
    int box[4];
    if (word == "CONTROL") {
      if (!ControlText(c) || !Expect(",") || !Int(c.id) || !Expect(",")) return false;
      if (Peek().kind == Token::kString) {
        c.windowClass = Peek().text;
        ++pos_;
      } else if (Peek().kind == Token::kIdentifier) {
        static const char* const kClasses[][2] = {{"BUTTON", "Button"}, {"STATIC", "Static"}, {"EDIT", "Edit"}};
        for (const auto& pair : kClasses)
          if (Peek().text == pair[0]) c.windowClass = pair[1];
        if (c.windowClass.empty()) return Fail("unknown window class '" + Peek().text + "'");
        ++pos_;
      } else {
        return Fail("a window class expected");
      }
      c.style = kWsChild | kWsVisible;
      if (!Expect(",") || !Style(c.style) || !Expect(",") || !Ints(box, 4)) return false;
      if (IsPunct(",")) {
        ++pos_;
        if (!Style(c.exStyle)) return false;
      }
    } else {
      uint32_t defaults;
      if (word == "LTEXT") c.windowClass = "Static", defaults = kSsLeft | kWsGroup;
      else if (word == "CTEXT") c.windowClass = "Static", defaults = kSsCenter | kWsGroup;
      else if (word == "RTEXT") c.windowClass = "Static", defaults = kSsRight | kWsGroup;
      else if (word == "PUSHBUTTON") c.windowClass = "Button", defaults = kBsPushButton | kWsTabStop;
      else if (word == "DEFPUSHBUTTON") c.windowClass = "Button", defaults = kBsDefPushButton | kWsTabStop;
      else return Fail("control '" + word + "' is not supported");
      c.style = kWsChild | kWsVisible | defaults;
      if (!ControlText(c) || !Expect(",") || !Int(c.id) || !Expect(",") || !Ints(box, 4)) return false;
      if (IsPunct(",")) {
        ++pos_;
        if (!Style(c.style)) return false;
        if (IsPunct(",")) {
          ++pos_;
          if (!Style(c.exStyle)) return false;
        }
      }
    }
    c.x = box[0], c.y = box[1], c.cx = box[2], c.cy = box[3];
    return true;
  }

  bool Version() {
    VersionDecl& v = script_.version;
    if (v.present) return Fail("a second VERSIONINFO");
    v.present = true;
    while (!IsBegin()) {
      if (AtEnd()) return Fail("BEGIN expected");
      const std::string word = Peek().text;
      ++pos_;
      int value = 0;
      if (word == "FILEVERSION") {
        if (!Ints(v.fileVersion, 4)) return false;
      } else if (word == "PRODUCTVERSION") {
        if (!Ints(v.productVersion, 4)) return false;
      } else if (word == "FILEFLAGSMASK" || word == "FILEFLAGS" || word == "FILEOS" || word == "FILETYPE" ||
                 word == "FILESUBTYPE") {
        if (!Int(value)) return false;
        uint32_t& field = word == "FILEFLAGSMASK" ? v.fileFlagsMask
                          : word == "FILEFLAGS"   ? v.fileFlags
                          : word == "FILEOS"      ? v.fileOS
                          : word == "FILETYPE"    ? v.fileType
                                                  : v.fileSubtype;
        field = static_cast<uint32_t>(value);
      } else {
        return Fail("'" + word + "' is not a version statement");
      }
    }
    return VersionBlock("");
  }

  bool VersionBlock(const std::string& enclosing) {
    if (!ExpectBegin()) return false;
    while (!IsEndBlock()) {
      if (AtEnd()) return Fail("END expected");
      if (IsWord("BLOCK")) {
        ++pos_;
        std::string name;
        if (!String(name) || !VersionBlock(name)) return false;
      } else if (IsWord("VALUE")) {
        ++pos_;
        std::string name;
        if (!String(name)) return false;
        if (name == "Translation") {
          while (IsPunct(",")) {
            ++pos_;
            int pair[2];
            if (!Int(pair[0]) || !Expect(",") || !Int(pair[1])) return false;
            script_.version.translations.push_back(static_cast<uint32_t>(pair[0]) << 16 | static_cast<uint32_t>(pair[1]));
          }
        } else {
          std::string value;
          if (!Expect(",") || !String(value)) return false;
          script_.version.strings.push_back({enclosing, name, value});
        }
      } else {
        return Fail("BLOCK or VALUE expected, found '" + Peek().text + "'");
      }
    }
    ++pos_;
    return true;
  }

  bool Custom(int id, const std::string& type) {
    BinaryDecl b;
    b.type = type;
    b.id = id;
    b.language = language_;
    if (Peek().kind == Token::kString) {
      const std::string name = Peek().text;
      ++pos_;
      if (!ReadBytes(name, b.data, b.file)) return false;
      if (type == "ICON" && !CheckIcon(b)) return false;
      if (type == "BITMAP" && !CheckBitmap(b)) return false;
      return AddBinary(std::move(b));
    }
    if (type == "ICON" || type == "BITMAP") return Fail(type + " needs a file name");
    if (!ExpectBegin()) return false;
    while (!IsEndBlock()) {
      if (AtEnd()) return Fail("END expected");
      if (Peek().kind == Token::kString) {
        b.data.insert(b.data.end(), Peek().text.begin(), Peek().text.end());
        ++pos_;
      } else {
        int word = 0;  // numbers of inline data are 16-bit words
        if (!Int(word)) return false;
        b.data.push_back(static_cast<uint8_t>(word & 0xFF));
        b.data.push_back(static_cast<uint8_t>((word >> 8) & 0xFF));
      }
      SkipComma();
    }
    ++pos_;
    return AddBinary(std::move(b));
  }

  const std::vector<Token>& t_;
  std::string dir_;
  Script& script_;
  std::vector<std::string>& files_;
  size_t pos_ = 0;
  int language_ = 0;
  std::string error_;
};

}  // namespace

bool ParseScript(const std::vector<Token>& tokens, const std::string& scriptDir, Script& script,
                 std::vector<std::string>& filesRead, std::string& error) {
  Parser parser(tokens, scriptDir, script, filesRead);
  return parser.Run(error);
}

}  // namespace qyrc

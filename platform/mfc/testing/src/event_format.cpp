// One event per line: fields separated by tabs, with tab, line break and backslash
// escaped inside the texts.
#include <sstream>
#include <vector>

#include <qymfc/test_front_end.h>

namespace qymfc::test {

namespace {

// clang-format off
constexpr const char* kKindNames[] = {"DialogCreated", "DialogShown", "DialogEnded", "Title",    "ControlText",
                                      "Enable",        "ProgressRange", "ProgressPos", "Icon",   "MenuItem",
                                      "MessageBox",    "FileDialog",  "DrawIcon",    "CloseIgnored", "Trace"};
// clang-format on
constexpr int kKindCount = static_cast<int>(sizeof(kKindNames) / sizeof(kKindNames[0]));

std::string Escape(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      default: out += c;
    }
  }
  return out;
}

bool Unescape(const std::string& text, std::string& out) {
  out.clear();
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\') {
      out += text[i];
      continue;
    }
    if (++i == text.size()) return false;
    switch (text[i]) {
      case '\\': out += '\\'; break;
      case 't': out += '\t'; break;
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      default: return false;
    }
  }
  return true;
}

}  // namespace

const char* KindName(EventKind kind) {
  const int index = static_cast<int>(kind);
  return index >= 0 && index < kKindCount ? kKindNames[index] : "?";
}

std::string FormatEvent(const Event& e) {
  std::ostringstream out;
  out << KindName(e.kind) << '\t' << e.id << '\t' << e.value << '\t' << e.value2 << '\t' << e.result << '\t' << e.type
      << '\t' << e.icon << '\t' << (e.fromOtherThread ? 1 : 0) << '\t' << Escape(e.text) << '\t' << Escape(e.caption)
      << '\t' << Escape(e.path);
  return out.str();
}

bool ParseEvent(const std::string& line, Event& event) {
  std::vector<std::string> fields;
  size_t start = 0;
  for (size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1)
    fields.push_back(line.substr(start, tab - start));
  fields.push_back(line.substr(start));
  if (fields.size() != 11) return false;
  Event e;
  int kind = 0;
  while (kind < kKindCount && fields[0] != kKindNames[kind]) ++kind;
  if (kind == kKindCount) return false;
  e.kind = static_cast<EventKind>(kind);
  try {
    e.id = std::stoi(fields[1]);
    e.value = std::stoi(fields[2]);
    e.value2 = std::stoi(fields[3]);
    e.result = std::stoi(fields[4]);
    e.type = static_cast<UINT>(std::stoul(fields[5]));
    e.icon = static_cast<UINT>(std::stoul(fields[6]));
    e.fromOtherThread = fields[7] == "1";
  } catch (...) {
    return false;
  }
  if (!Unescape(fields[8], e.text) || !Unescape(fields[9], e.caption) || !Unescape(fields[10], e.path)) return false;
  event = e;
  return true;
}

}  // namespace qymfc::test

#include "text_frame.h"

#include <locale.h>
#include <wchar.h>

#include <algorithm>
#include <sstream>

#include <win32/winuser.h>

#include <window_system/utf8.h>

namespace qymfc::detail {

namespace {

constexpr size_t kNarrowest = 20;  // a text's columns on the narrowest terminal

// The columns the character takes, as the terminal's own tables tell: the process may
// run in the C locale, whose tables know nothing beyond ASCII, so they are read in a
// UTF-8 locale of this thread's own. A character with no width of its own (a control
// character, an unassigned one) counts one, as every byte did.
size_t Columns(char32_t point) {
  static const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(0));
  if (!utf8) return 1;
  const locale_t previous = uselocale(utf8);
  const int columns = wcwidth(static_cast<wchar_t>(point));
  uselocale(previous);
  return columns < 0 ? 1 : static_cast<size_t>(columns);
}

std::string Line(const std::string& text, size_t width) {
  const size_t inner = width - 2;
  std::string line = "| ";
  const std::string shown = FitWidth(text, inner);
  line += shown;
  line.append(inner - TextWidth(shown), ' ');
  line += " |\n";
  return line;
}

std::string Rule(size_t width) {
  std::string rule = "+";
  rule.append(width, '-');
  rule += "+\n";
  return rule;
}

}  // namespace

size_t Within(size_t columns, size_t taken, size_t widest) {
  if (columns == 0) return widest;
  return std::clamp(columns > taken ? columns - taken : 0, std::min(kNarrowest, widest), widest);
}

size_t TextWidth(const std::string& text) {
  if (!IsUtf8(text)) return text.size();
  size_t at = 0, columns = 0;
  char32_t point;
  while (NextUtf8(text, at, point)) columns += Columns(point);
  return columns;
}

std::string FitWidth(const std::string& text, size_t width) {
  if (!IsUtf8(text)) return text.substr(0, width);
  size_t at = 0, taken = 0;
  while (at < text.size()) {
    size_t next = at;
    char32_t point;
    NextUtf8(text, next, point);
    const size_t columns = Columns(point);
    if (taken + columns > width) break;
    taken += columns;
    at = next;
  }
  return text.substr(0, at);
}

std::string StripMnemonic(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '&') {
      if (i + 1 < text.size() && text[i + 1] == '&') out += '&', ++i;
      continue;
    }
    out += text[i];
  }
  return out;
}

std::vector<std::string> WrapText(const std::string& text, size_t width) {
  // The whole text is counted one way: in a text that is not UTF-8, a word that is UTF-8
  // by itself still takes a column a byte, or the frame would cut its line.
  const bool utf8 = IsUtf8(text);
  const auto columns = [utf8](const std::string& piece) { return utf8 ? TextWidth(piece) : piece.size(); };
  const auto fit = [utf8, width](const std::string& piece) {
    const std::string start = utf8 ? FitWidth(piece, width) : piece.substr(0, width);
    if (!start.empty()) return start;
    // A character wider than a whole line takes a line of its own.
    size_t first = 0;
    char32_t point;
    NextUtf8(piece, first, point);
    return piece.substr(0, std::max<size_t>(first, 1));
  };
  std::vector<std::string> lines;
  std::istringstream paragraphs(text);
  std::string paragraph;
  while (std::getline(paragraphs, paragraph)) {
    paragraph.erase(std::remove(paragraph.begin(), paragraph.end(), '\r'), paragraph.end());
    std::istringstream words(paragraph);
    std::string word, line;
    const size_t first = lines.size();
    while (words >> word) {
      while (columns(word) > width) {
        if (!line.empty()) lines.push_back(line), line.clear();
        lines.push_back(fit(word));
        word.erase(0, lines.back().size());
      }
      if (word.empty()) continue;  // cut off whole, as a letter wider than the line is
      if (!line.empty() && columns(line) + 1 + columns(word) > width) lines.push_back(line), line.clear();
      if (!line.empty()) line += ' ';
      line += word;
    }
    if (!line.empty() || lines.size() == first) lines.push_back(line);  // an empty paragraph is an empty line
  }
  return lines;
}

std::string FitLines(const std::string& text, size_t width) {
  if (width == 0) return text;
  std::string out;
  for (size_t start = 0; start < text.size();) {
    const size_t end = std::min(text.find('\n', start), text.size());
    const std::string line = text.substr(start, end - start);
    if (TextWidth(line) <= width) {
      out += line;
    } else {
      const bool waits = line.back() == ' ';
      const std::vector<std::string> lines = WrapText(line, waits ? width - 1 : width);
      for (size_t i = 0; i < lines.size(); ++i) out += (i ? "\n" : "") + lines[i];
      if (waits) out += ' ';
    }
    if (end < text.size()) out += '\n';
    start = end + 1;
  }
  return out;
}

std::vector<const WindowState*> Buttons(const std::vector<const WindowState*>& controls) {
  std::vector<const WindowState*> buttons;
  for (const WindowState* c : controls)
    if (c->kind == ControlKind::kButton && (c->style & WS_VISIBLE)) buttons.push_back(c);
  return buttons;
}

int Percent(const WindowState& p) {
  const long long span = static_cast<long long>(p.rangeUpper) - p.rangeLower;
  if (span <= 0) return 0;
  return static_cast<int>(std::clamp((static_cast<long long>(p.position) - p.rangeLower) * 100 / span, 0LL, 100LL));
}

std::string RenderBar(const WindowState& p, size_t width) {
  const int cells = static_cast<int>(std::clamp<size_t>(width, 8, kBarWidth)) - 7;
  const int percent = Percent(p);
  const int filled = percent * cells / 100;
  const std::string number = std::to_string(percent) + "%";
  std::string bar = "[";
  bar.append(static_cast<size_t>(filled), '#');
  bar.append(static_cast<size_t>(cells - filled), '.');
  bar += ']';
  bar.append(5 - std::min<size_t>(number.size(), 4), ' ');
  bar += number;
  return bar;
}

std::string RenderFrame(const WindowState& dialog, const std::vector<const WindowState*>& controls, size_t width) {
  width = std::clamp<size_t>(width, 3, kFrameWidth);
  std::string out = "\n";
  out += Rule(width);
  out += Line(dialog.text.empty() ? "(untitled)" : dialog.text, width);
  out += Rule(width);
  int number = 0;
  for (const WindowState* c : controls) {
    if (!(c->style & WS_VISIBLE)) continue;
    switch (c->kind) {
      case ControlKind::kStatic:
        if (!c->text.empty())
          for (const std::string& line : WrapText(StripMnemonic(c->text), width - 2)) out += Line(line, width);
        break;
      case ControlKind::kButton: {
        std::string label = "[";
        label += std::to_string(++number);
        label += "] ";
        label += StripMnemonic(c->text);
        if (!c->enabled) label += "  (unavailable)";
        out += Line(label, width);
        break;
      }
      case ControlKind::kProgress:
        out += Line(RenderBar(*c, width - 2), width);
        break;
      default:
        break;  // pictures have nothing to show here
    }
  }
  return out + Rule(width);
}

}  // namespace qymfc::detail

#include "text_frame.h"

#include <algorithm>
#include <sstream>

#include <win32/winuser.h>

#include <window_system/utf8.h>

namespace qymfc::detail {

namespace {

constexpr int kBarWidth = 40;

std::string Line(const std::string& text) {
  constexpr size_t kInner = kFrameWidth - 2;
  std::string line = "| ";
  const std::string shown = FitWidth(text, kInner);
  line += shown;
  line.append(kInner - TextWidth(shown), ' ');
  line += " |\n";
  return line;
}

std::string Rule() {
  std::string rule = "+";
  rule.append(kFrameWidth, '-');
  rule += "+\n";
  return rule;
}

}  // namespace

size_t TextWidth(const std::string& text) {
  size_t at = 0, characters = 0;
  char32_t point;
  while (NextUtf8(text, at, point)) ++characters;
  return at == text.size() ? characters : text.size();
}

std::string FitWidth(const std::string& text, size_t width) {
  if (!IsUtf8(text)) return text.substr(0, width);
  size_t at = 0;
  char32_t point;
  for (size_t taken = 0; taken < width && NextUtf8(text, at, point); ++taken) {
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
    return utf8 ? FitWidth(piece, width) : piece.substr(0, width);
  };
  std::vector<std::string> lines;
  std::istringstream paragraphs(text);
  std::string paragraph;
  while (std::getline(paragraphs, paragraph)) {
    paragraph.erase(std::remove(paragraph.begin(), paragraph.end(), '\r'), paragraph.end());
    std::istringstream words(paragraph);
    std::string word, line;
    while (words >> word) {
      while (columns(word) > width) {
        if (!line.empty()) lines.push_back(line), line.clear();
        lines.push_back(fit(word));
        word.erase(0, lines.back().size());
      }
      if (!line.empty() && columns(line) + 1 + columns(word) > width) lines.push_back(line), line.clear();
      if (!line.empty()) line += ' ';
      line += word;
    }
    lines.push_back(line);
  }
  return lines;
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

std::string RenderBar(const WindowState& p) {
  const int percent = Percent(p);
  const int filled = percent * kBarWidth / 100;
  const std::string number = std::to_string(percent) + "%";
  std::string bar = "[";
  bar.append(static_cast<size_t>(filled), '#');
  bar.append(static_cast<size_t>(kBarWidth - filled), '.');
  bar += ']';
  bar.append(5 - std::min<size_t>(number.size(), 4), ' ');
  bar += number;
  return bar;
}

std::string RenderFrame(const WindowState& dialog, const std::vector<const WindowState*>& controls) {
  std::string out = "\n";
  out += Rule();
  out += Line(dialog.text.empty() ? "(untitled)" : dialog.text);
  out += Rule();
  int number = 0;
  for (const WindowState* c : controls) {
    if (!(c->style & WS_VISIBLE)) continue;
    switch (c->kind) {
      case ControlKind::kStatic:
        if (!c->text.empty())
          for (const std::string& line : WrapText(StripMnemonic(c->text), kFrameWidth - 2)) out += Line(line);
        break;
      case ControlKind::kButton: {
        std::string label = "[";
        label += std::to_string(++number);
        label += "] ";
        label += StripMnemonic(c->text);
        if (!c->enabled) label += "  (unavailable)";
        out += Line(label);
        break;
      }
      case ControlKind::kProgress:
        out += Line(RenderBar(*c));
        break;
      default:
        break;  // pictures have nothing to show here
    }
  }
  return out + Rule();
}

}  // namespace qymfc::detail

#include "text_frame.h"

#include <algorithm>
#include <sstream>

#include <win32/winuser.h>

namespace qymfc::detail {

namespace {

constexpr int kBarWidth = 40;

std::string Line(const std::string& text) {
  std::string inner = text.substr(0, kFrameWidth - 2);
  inner.resize(kFrameWidth - 2, ' ');
  return "| " + inner + " |\n";
}

std::string Rule() { return "+" + std::string(kFrameWidth, '-') + "+\n"; }

}  // namespace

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
  std::vector<std::string> lines;
  std::istringstream paragraphs(text);
  std::string paragraph;
  while (std::getline(paragraphs, paragraph)) {
    paragraph.erase(std::remove(paragraph.begin(), paragraph.end(), '\r'), paragraph.end());
    std::istringstream words(paragraph);
    std::string word, line;
    while (words >> word) {
      while (word.size() > width) {
        if (!line.empty()) lines.push_back(line), line.clear();
        lines.push_back(word.substr(0, width));
        word.erase(0, width);
      }
      if (!line.empty() && line.size() + 1 + word.size() > width) lines.push_back(line), line.clear();
      line += (line.empty() ? "" : " ") + word;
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
  std::string bar = "[" + std::string(static_cast<size_t>(filled), '#') + std::string(static_cast<size_t>(kBarWidth - filled), '.') + "]";
  std::string number = std::to_string(percent) + "%";
  return bar + std::string(5 - std::min<size_t>(number.size(), 4), ' ') + number;
}

std::string RenderFrame(const WindowState& dialog, const std::vector<const WindowState*>& controls) {
  std::string out = "\n" + Rule() + Line(dialog.text.empty() ? "(untitled)" : dialog.text) + Rule();
  int number = 0;
  for (const WindowState* c : controls) {
    if (!(c->style & WS_VISIBLE)) continue;
    switch (c->kind) {
      case ControlKind::kStatic:
        if (!c->text.empty())
          for (const std::string& line : WrapText(StripMnemonic(c->text), kFrameWidth - 2)) out += Line(line);
        break;
      case ControlKind::kButton:
        ++number;
        out += Line("[" + std::to_string(number) + "] " + StripMnemonic(c->text) + (c->enabled ? "" : "  (unavailable)"));
        break;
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

// The dialog drawn as text: widths are the columns a terminal gives the text, the display
// widths of UTF-8 characters and a column a byte of anything else, so that the frame's
// right edge stands straight; frame and bar fit the terminal's width.
#include <gtest/gtest.h>
#include <locale.h>
#include <wchar.h>

#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <afxwin.h>

#include <window_system/utf8.h>
#include "terminal/text_frame.h"

namespace {

using qymfc::detail::ControlKind;
using qymfc::detail::FitLines;
using qymfc::detail::FitWidth;
using qymfc::detail::IsUtf8;
using qymfc::detail::kFrameWidth;
using qymfc::detail::RenderBar;
using qymfc::detail::TextWidth;
using qymfc::detail::WindowState;
using qymfc::detail::WrapText;

TEST(TextFrameTest, WidthCountsTheDisplayColumnsOfUtf8AndTheBytesOfAnythingElse) {
  struct Case {
    const char* name;
    std::string text;
    size_t width;
    std::string firstTwo;  // FitWidth(text, 2)
  };
  const Case cases[] = {
      {"empty", "", 0, ""},
      {"ASCII", "fw.txt", 6, "fw"},
      {"two-byte characters", "\xC3\xA9t\xC3\xA9", 3, "\xC3\xA9t"},
      // The emoji takes two columns: after the euro sign only one is left of the two.
      {"three- and four-byte characters", "\xE2\x82\xAC\xF0\x9F\x94\x8C!", 4, "\xE2\x82\xAC"},
      {"CJK letters", "\xE5\x9B\xBA\xE4\xBB\xB6.txt", 8, "\xE5\x9B\xBA"},
      {"CJK letter after one column", "a\xE5\x9B\xBA", 3, "a"},
      {"Hangul and fullwidth Latin", "\xEA\xB0\x80\xEF\xBC\xA1", 4, "\xEA\xB0\x80"},
      {"emoji", "\xF0\x9F\x98\x80x", 3, "\xF0\x9F\x98\x80"},
      // The accent takes no column of its own and stays with its letter.
      {"combining accent", "e\xCC\x81te\xCC\x81", 3, "e\xCC\x81t"},
      {"combining accent at the cut", "ab\xCC\x81" "c", 3, "ab\xCC\x81"},
      {"Windows-1252 bytes", "\xE9t\xE9", 3, "\xE9t"},
      // One bad byte and every byte is a column, as the window reads it too.
      {"UTF-8 with a stray byte", "\xC3\xA9\xFF", 3, "\xC3\xA9"},
      {"cut sequence at the end", "ab\xE2\x82", 4, "ab"},
      {"overlong slash", "\xC0\xAF", 2, "\xC0\xAF"},
      {"encoded surrogate", "\xED\xA0\x80", 3, "\xED\xA0"},
      {"past U+10FFFF", "\xF4\x90\x80\x80", 4, "\xF4\x90"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TextWidth(c.text), c.width) << c.name;
    EXPECT_EQ(FitWidth(c.text, 2), c.firstTwo) << c.name;
    EXPECT_EQ(FitWidth(c.text, c.width), c.text) << c.name;
  }
}

TEST(TextFrameTest, WrapsAtColumnsAndCutsLongWordsBetweenCharacters) {
  struct Case {
    const char* name;
    std::string text;
    size_t width;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"ASCII", "Do not unplug your device", 10, {"Do not", "unplug", "your", "device"}},
      {"UTF-8 words that fit", "\xC3\xA9t\xC3\xA9 \xC3\xA0 No\xC3\xABl", 5, {"\xC3\xA9t\xC3\xA9 \xC3\xA0", "No\xC3\xABl"}},
      {"UTF-8 word longer than a line", "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9", 2,
       {"\xC3\xA9\xC3\xA9", "\xC3\xA9\xC3\xA9", "\xC3\xA9"}},
      {"Windows-1252 bytes", "\xE9t\xE9 \xE0 No\xEBl", 5, {"\xE9t\xE9 \xE0", "No\xEBl"}},
      // The text is not UTF-8, so each byte is a column, in the word that is UTF-8 too.
      {"a UTF-8 word in a text that is not", "\xE9 \xC3\xA9\xC3\xA9", 5, {"\xE9", "\xC3\xA9\xC3\xA9"}},
      {"CJK words", "\xE5\x9B\xBA\xE4\xBB\xB6 \xE5\x9B\xBA\xE4\xBB\xB6\xE5\x9B\xBA\xE4\xBB\xB6", 4,
       {"\xE5\x9B\xBA\xE4\xBB\xB6", "\xE5\x9B\xBA\xE4\xBB\xB6", "\xE5\x9B\xBA\xE4\xBB\xB6"}},
      // A wide letter is never split over two lines: the odd column stays empty.
      {"CJK word at an odd width", "\xE5\x9B\xBA\xE4\xBB\xB6\xE5\x9B\xBA", 3,
       {"\xE5\x9B\xBA", "\xE4\xBB\xB6", "\xE5\x9B\xBA"}},
      {"combining accents", "e\xCC\x81" "e\xCC\x81" "e\xCC\x81", 2, {"e\xCC\x81" "e\xCC\x81", "e\xCC\x81"}},
  };
  for (const Case& c : cases) {
    const std::vector<std::string> lines = WrapText(c.text, c.width);
    EXPECT_EQ(lines, c.lines) << c.name;
    // The frame cuts nothing off a line it was given.
    for (const std::string& line : lines) EXPECT_LE(TextWidth(line), c.width) << c.name << ": " << line;
  }
  // A letter wider than the line has one of its own rather than none at all.
  EXPECT_EQ(WrapText("\xE5\x9B\xBA\xE4\xBB\xB6", 1), (std::vector<std::string>{"\xE5\x9B\xBA", "\xE4\xBB\xB6"}));
}

TEST(TextFrameTest, LinesWiderThanTheTerminalAreLaidIntoLines) {
  struct Case {
    const char* name;
    std::string text;
    size_t width;
    std::string shown;
  };
  const Case cases[] = {
      {"lines that fit are left alone", "== Open ==\n  two  blanks\n", 13, "== Open ==\n  two  blanks\n"},
      // The blank after a prompt, where the answer is typed, stays on the last line.
      {"a prompt", "Type a button's number: ", 10, "Type a\nbutton's\nnumber: "},
      {"a wide line among others", "== Open ==\nFile to open, or an empty line to cancel: ", 20,
       "== Open ==\nFile to open, or an\nempty line to\ncancel: "},
      {"no terminal", "Type a button's number: ", 0, "Type a button's number: "},
  };
  for (const Case& c : cases) EXPECT_EQ(FitLines(c.text, c.width), c.shown) << c.name;
}

TEST(TextFrameTest, BarTakesTheColumnsItIsGivenUpToItsWidth) {
  WindowState progress;
  progress.kind = ControlKind::kProgress;
  progress.rangeUpper = 100;
  progress.position = 50;
  for (size_t width : {47u, 80u, 37u, 20u}) {
    const std::string bar = RenderBar(progress, width);
    EXPECT_EQ(bar.size(), std::min<size_t>(width, 47)) << width << ": " << bar;
    const size_t cells = bar.find(']') - 1;
    EXPECT_EQ(bar.substr(1, cells), std::string(cells / 2, '#') + std::string(cells - cells / 2, '.')) << bar;
    EXPECT_EQ(bar.substr(bar.size() - 4), " 50%") << bar;
  }
}

// A dialog with a title, a text, a button and a progress bar, as the frame shows it.
class FramedDialog {
 public:
  explicit FramedDialog(const std::string& title) {
    dialog_.kind = ControlKind::kDialog;
    dialog_.text = title;
    Add(ControlKind::kStatic, "Update file: " + title);
    Add(ControlKind::kButton, "&Start update");
    Add(ControlKind::kProgress, "");
  }

  // width: the columns inside the frame.
  std::vector<std::string> Rows(size_t width) const {
    std::vector<const WindowState*> controls;
    for (const auto& c : controls_) controls.push_back(c.get());
    std::istringstream frame(qymfc::detail::RenderFrame(dialog_, controls, width));
    std::vector<std::string> rows;
    for (std::string row; std::getline(frame, row);)
      if (!row.empty()) rows.push_back(row);
    return rows;
  }

 private:
  void Add(ControlKind kind, const std::string& text) {
    auto control = std::make_unique<WindowState>();
    control->kind = kind;
    control->text = text;
    control->style = WS_VISIBLE;
    controls_.push_back(std::move(control));
  }

  WindowState dialog_;
  std::vector<std::unique_ptr<WindowState>> controls_;
};

// The columns a row takes on a UTF-8 terminal, as the C library tells them (a column a
// byte when the row is not UTF-8): measured apart from the frame's own counting.
size_t ShownColumns(const std::string& row) {
  static const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(0));
  if (!utf8 || !IsUtf8(row)) return row.size();
  const locale_t previous = uselocale(utf8);
  std::wstring wide(row.size() + 1, L'\0');
  const size_t count = std::mbstowcs(wide.data(), row.c_str(), wide.size());
  const int columns = count == static_cast<size_t>(-1) ? -1 : wcswidth(wide.c_str(), count);
  uselocale(previous);
  return columns < 0 ? row.size() : static_cast<size_t>(columns);
}

TEST(TextFrameTest, EveryRowIsAsWideAsTheRuleWhateverTheTitleHoldsAtAnyWidth) {
  struct Case {
    const char* name;
    std::string title;
  };
  std::string longUtf8 = "QY Updater  ";
  for (int i = 0; i < kFrameWidth; ++i) longUtf8 += "\xC3\xA9";
  // An odd column before the wide letters: at an even width one of them meets the edge.
  std::string longCjk = "QY Updater  x";
  for (int i = 0; i < kFrameWidth; ++i) longCjk += "\xE5\x9B\xBA";
  const Case cases[] = {
      {"ASCII file name", "QY Updater  /home/u/fw_730418.txt"},
      {"UTF-8 file name", "QY Updater  /home/u/Gr\xC3\xB6\xC3\x9F" "e/fw_\xE2\x82\xAC_\xC3\xA9t\xC3\xA9.txt"},
      {"UTF-8 title longer than the frame", longUtf8},
      {"Windows-1252 file name", "QY Updater  /home/u/fw_\xE9t\xE9.txt"},
      {"CJK file name", "QY Updater  /home/u/\xE5\x9B\xBA\xE4\xBB\xB6_730418.txt"},
      {"emoji file name", "QY Updater  /home/u/\xF0\x9F\x94\x8C_730418.txt"},
      {"combining accents", "QY Updater  /home/u/fw_e\xCC\x81te\xCC\x81.txt"},
      {"CJK title longer than the frame", longCjk},
  };
  // Today's width, a 40-column terminal's, the narrowest.
  for (size_t width : {static_cast<size_t>(kFrameWidth), size_t{38}, size_t{20}}) {
    for (const Case& c : cases) {
      const std::vector<std::string> rows = FramedDialog(c.title).Rows(width);
      ASSERT_GE(rows.size(), 6u) << c.name;
      for (const std::string& row : rows) {
        EXPECT_EQ(ShownColumns(row), width + 2) << c.name << ", " << width << "\n" << row;
        EXPECT_TRUE(row.back() == '|' || row.back() == '+') << c.name << "\n" << row;
        // Cut between characters: a UTF-8 title stays UTF-8 in every row.
        if (IsUtf8(c.title)) {
          EXPECT_TRUE(IsUtf8(row)) << c.name << "\n" << row;
        }
      }
    }
  }
}

}  // namespace

// The dialog drawn as text: widths are the columns a terminal gives the text, characters
// of UTF-8 and bytes of anything else, so that the frame's right edge stands straight.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <afxwin.h>

#include <window_system/utf8.h>
#include "terminal/text_frame.h"

namespace {

using qymfc::detail::ControlKind;
using qymfc::detail::FitWidth;
using qymfc::detail::IsUtf8;
using qymfc::detail::kFrameWidth;
using qymfc::detail::TextWidth;
using qymfc::detail::WindowState;
using qymfc::detail::WrapText;

TEST(TextFrameTest, WidthCountsTheCharactersOfUtf8AndTheBytesOfAnythingElse) {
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
      {"three- and four-byte characters", "\xE2\x82\xAC\xF0\x9F\x94\x8C!", 3, "\xE2\x82\xAC\xF0\x9F\x94\x8C"},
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
  };
  for (const Case& c : cases) {
    const std::vector<std::string> lines = WrapText(c.text, c.width);
    EXPECT_EQ(lines, c.lines) << c.name;
    // The frame cuts nothing off a line it was given.
    for (const std::string& line : lines) EXPECT_LE(TextWidth(line), c.width) << c.name << ": " << line;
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

  std::vector<std::string> Rows() const {
    std::vector<const WindowState*> controls;
    for (const auto& c : controls_) controls.push_back(c.get());
    std::istringstream frame(qymfc::detail::RenderFrame(dialog_, controls));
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

TEST(TextFrameTest, EveryRowIsAsWideAsTheRuleWhateverTheTitleHolds) {
  struct Case {
    const char* name;
    std::string title;
  };
  std::string longUtf8 = "QY Updater  ";
  for (int i = 0; i < kFrameWidth; ++i) longUtf8 += "\xC3\xA9";
  const Case cases[] = {
      {"ASCII file name", "QY Updater  /home/u/fw_730418.txt"},
      {"UTF-8 file name", "QY Updater  /home/u/Gr\xC3\xB6\xC3\x9F" "e/fw_\xE2\x82\xAC_\xC3\xA9t\xC3\xA9.txt"},
      {"UTF-8 title longer than the frame", longUtf8},
      {"Windows-1252 file name", "QY Updater  /home/u/fw_\xE9t\xE9.txt"},
  };
  for (const Case& c : cases) {
    const std::vector<std::string> rows = FramedDialog(c.title).Rows();
    ASSERT_GE(rows.size(), 6u) << c.name;
    for (const std::string& row : rows) {
      EXPECT_EQ(TextWidth(row), static_cast<size_t>(kFrameWidth) + 2) << c.name << "\n" << row;
      EXPECT_TRUE(row.back() == '|' || row.back() == '+') << c.name << "\n" << row;
      // Cut between characters: a UTF-8 title stays UTF-8 in every row.
      if (IsUtf8(c.title)) {
        EXPECT_TRUE(IsUtf8(row)) << c.name << "\n" << row;
      }
    }
  }
}

}  // namespace

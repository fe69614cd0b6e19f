// The dialog drawn as text: a box with the title, the texts, the buttons (numbered, as
// the user chooses them), the progress bars and the status line.
#pragma once

#include <string>
#include <vector>

#include <window_system/window_state.h>

namespace qymfc::detail {

constexpr int kFrameWidth = 76;  // columns inside the frame on a wide terminal or none
constexpr int kBarWidth = 47;    // a bar's columns, as wide as it gets

// The columns left to a text on a terminal of that many columns when `taken` go to what
// surrounds it, at most `widest` (which is also the answer when columns is 0: no
// terminal, or one that does not tell its size).
size_t Within(size_t columns, size_t taken, size_t widest);

// The columns text takes on a terminal: its characters' display widths (a CJK letter two,
// a combining mark none) when it is well-formed UTF-8, its bytes otherwise.
size_t TextWidth(const std::string& text);
// The longest start of text that takes at most width columns, cut between characters;
// the marks that combine with the last character taken come with it.
std::string FitWidth(const std::string& text, size_t width);

// The label without its mnemonic marks ("&Start" -> "Start", "&&" -> "&").
std::string StripMnemonic(const std::string& text);
// Words laid into lines of at most width columns; a longer word is cut.
std::vector<std::string> WrapText(const std::string& text, size_t width);
// text with each line wider than width laid into lines as WrapText does (a blank at its
// end, where a prompt waits for the answer, is kept); width 0: text as it is.
std::string FitLines(const std::string& text, size_t width);

// The dialog's push buttons in template order, numbered from 1 in the frame.
std::vector<const WindowState*> Buttons(const std::vector<const WindowState*>& controls);

// The frame with width columns inside it (at most kFrameWidth).
std::string RenderFrame(const WindowState& dialog, const std::vector<const WindowState*>& controls, size_t width);
// "[#####.....]  42%" for a progress bar, in width columns (at most kBarWidth).
std::string RenderBar(const WindowState& progress, size_t width);
int Percent(const WindowState& progress);

}  // namespace qymfc::detail

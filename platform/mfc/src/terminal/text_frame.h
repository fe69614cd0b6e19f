// The dialog drawn as text: a box with the title, the texts, the buttons (numbered, as
// the user chooses them), the progress bars and the status line.
#pragma once

#include <string>
#include <vector>

#include <window_system/window_state.h>

namespace qymfc::detail {

constexpr int kFrameWidth = 76;  // characters inside the frame

// The columns text takes on a terminal: its characters when it is well-formed UTF-8, its
// bytes otherwise.
size_t TextWidth(const std::string& text);
// The longest start of text that takes at most width columns, cut between characters.
std::string FitWidth(const std::string& text, size_t width);

// The label without its mnemonic marks ("&Start" -> "Start", "&&" -> "&").
std::string StripMnemonic(const std::string& text);
// Words laid into lines of at most width columns; a longer word is cut.
std::vector<std::string> WrapText(const std::string& text, size_t width);

// The dialog's push buttons in template order, numbered from 1 in the frame.
std::vector<const WindowState*> Buttons(const std::vector<const WindowState*>& controls);

std::string RenderFrame(const WindowState& dialog, const std::vector<const WindowState*>& controls);
// "[#####.....]  42%" for a progress bar.
std::string RenderBar(const WindowState& progress);
int Percent(const WindowState& progress);

}  // namespace qymfc::detail

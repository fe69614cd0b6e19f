// The texts the window shows: the layer keeps bytes, the toolkit wants characters.
#pragma once

#include <string>

#include <wx/string.h>

namespace qymfc::detail {

// Well-formed UTF-8 as UTF-8 (file names here are); any other bytes one by one in the
// ANSI code page, Windows-1252, as a program of that platform shows them; a CR LF pair is
// one line break. A text that is not empty never comes out empty.
wxString WindowText(const std::string& bytes);

}  // namespace qymfc::detail

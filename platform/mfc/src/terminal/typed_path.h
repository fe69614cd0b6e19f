// The answer to the file prompt read as the file it names. A file dragged into a terminal
// arrives as the shell would need it ('/home/u/fw 730418.txt' with a blank after it), and
// people write their home as ~/.
#pragma once

#include <string>

namespace qymfc::detail {

// The answer as typed when that names a file; otherwise as a shell would take it as one
// word: without the blanks around it, without one pair of quotes (single or double) around
// the whole when no other quote of the kind is inside, and, when it is not quoted, with a
// leading "~/" for the home folder ($HOME, or the user's entry when that is unset or
// empty). An answer of nothing but blanks is "".
std::string PathFromAnswer(const std::string& answer);

}  // namespace qymfc::detail

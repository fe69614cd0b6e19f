// The class library's entry point: what it makes of the process's arguments, and the
// run of the application object.
#pragma once

#include <string>

namespace qymfc {

// The command line after the program's own name: the arguments joined by single
// blanks, without the run of blanks and control characters that would follow the name.
std::string CommandLineFrom(int argc, const char* const* argv);

// The application name: the executable's file name without its extension.
std::string ApplicationNameFrom(const std::string& executablePath);

}  // namespace qymfc

namespace qymfc::detail {

// Fills the application object (names, command line), runs InitInstance, then
// ExitInstance when it gives FALSE (or Run when TRUE); gives the process's exit code.
int RunApplication(int argc, char** argv);

}  // namespace qymfc::detail

// Runs the C compiler's preprocessor over a resource script, the way a resource
// compiler reads one: RC_INVOKED defined, no host macros and no system headers, and the
// line markers kept so that what follows can name the file and line of each token.
#pragma once

#include <string>
#include <vector>

namespace qyrc {

struct PreprocessRequest {
  std::string compiler;  // a C compiler that takes -E
  std::string script;
  std::vector<std::string> includeDirs;
  std::vector<std::string> defines;  // NAME or NAME=VALUE
};

// The compiler's own messages go to standard error as it writes them; false with a
// message of ours when it cannot be run or fails.
bool Preprocess(const PreprocessRequest& request, std::string& output, std::string& error);

}  // namespace qyrc

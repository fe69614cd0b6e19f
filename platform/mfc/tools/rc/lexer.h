// Splits the preprocessor's output into the tokens of the script. The output's line
// markers (# N "file") tell where each line came from: a token carries its file and
// line, and the files they name are the ones the script read.
#pragma once

#include <string>
#include <vector>

#include "token.h"

namespace qyrc {

// Appends to files each file a marker names, once, in the order the preprocessor entered
// them (the script first); tokens end with a kEnd token. Any other directive left in
// the output (#pragma, #ident) is an error.
bool LexPreprocessed(const std::string& text, std::vector<Token>& tokens, std::vector<std::string>& files,
                     std::string& error);

}  // namespace qyrc

// Reads the statements of a preprocessed resource script: LANGUAGE, DIALOGEX with its
// controls, STRINGTABLE, ICON, BITMAP, VERSIONINFO and resources of other types given
// as a file or as inline data.
#pragma once

#include <string>
#include <vector>

#include "script.h"
#include "token.h"

namespace qyrc {

// scriptDir: where file names in the script are looked up.
bool ParseScript(const std::vector<Token>& tokens, const std::string& scriptDir, Script& script,
                 std::vector<std::string>& filesRead, std::string& error);

}  // namespace qyrc

// Writes the resources of a script as a C++ source that registers them with the class
// library before main runs.
#pragma once

#include <ostream>
#include <string>

#include "script.h"

namespace qyrc {

void EmitCpp(const Script& script, const std::string& source, std::ostream& out);

}  // namespace qyrc

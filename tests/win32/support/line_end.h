// Test support: the two ways a serial line goes under the code that holds it, for the tests
// that take one case of each.
#pragma once

#include <ostream>
#include <string>

#include "pty_pair.h"

namespace qytest {

// Hung up, as when a USB adapter is pulled out, or closed at the device's end.
enum class LineEnd { kHangUp, kDeviceClosed };

inline constexpr LineEnd kLineEnds[] = {LineEnd::kHangUp, LineEnd::kDeviceClosed};

inline std::string LineEndName(LineEnd end) {
  return end == LineEnd::kHangUp ? "HungUp" : "DeviceClosed";
}

inline void PrintTo(LineEnd end, std::ostream* os) { *os << LineEndName(end); }

inline constexpr const char* kCannotHangUp = "hanging a terminal up needs CAP_SYS_ADMIN";

// Whether this process may end the line that way (see PtyPair::CanHangUp).
inline bool CanEndLine(LineEnd end) { return end != LineEnd::kHangUp || PtyPair::CanHangUp(); }

inline bool EndLine(PtyPair& pty, LineEnd end) {
  if (end == LineEnd::kHangUp) return pty.HangUp();
  pty.CloseDevice();
  return true;
}

}  // namespace qytest

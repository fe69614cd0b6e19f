// A virtual X server of a test's own, for the tests that drive a window with keys: the
// environment a program needs to show its windows there, and the X tools run against it.
// The server ends with the object.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "qytest/child_process.h"

namespace qytest {

class VirtualDisplay {
 public:
  // Starts Xvfb on a free display; Ok() says whether it came up, Error() why not.
  VirtualDisplay();
  ~VirtualDisplay();
  VirtualDisplay(const VirtualDisplay&) = delete;
  VirtualDisplay& operator=(const VirtualDisplay&) = delete;

  bool Ok() const { return !display_.empty(); }
  const std::string& Error() const { return error_; }
  // The display's name, ":N".
  const std::string& Name() const { return display_; }

  // DISPLAY, and the toolkit's settings kept in memory: there is no session bus here.
  std::vector<std::pair<std::string, std::string>> Env() const;
  // A tool (xdotool, import, ...) run to its end on this display, at most 30 s.
  ProcessResult Tool(std::vector<std::string> argv) const;
  // The visible windows whose title matches the pattern, by id.
  std::vector<std::string> VisibleWindows(const std::string& pattern) const;
  // Gives the window the focus (there is no window manager) and presses the key there.
  bool Press(const std::string& window, const std::string& key) const;
  // The window's width and height; 0 when it cannot be told.
  std::pair<int, int> Size(const std::string& window) const;

 private:
  std::unique_ptr<Process> server_;
  std::string display_;
  std::string error_;
};

}  // namespace qytest

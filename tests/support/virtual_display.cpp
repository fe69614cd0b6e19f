#include "qytest/virtual_display.h"

#include <chrono>
#include <cstdlib>
#include <sstream>

namespace qytest {

VirtualDisplay::VirtualDisplay() {
  ProcessSpec server;
  // -displayfd: the server takes a free display and tells its number there.
  server.argv = {"Xvfb", "-displayfd", "1", "-screen", "0", "1024x768x24", "-nolisten", "tcp"};
  server_ = std::make_unique<Process>(server);
  const std::string number = server_->WaitForFirstLine(Process::Stream::kOut, std::chrono::seconds(20));
  if (number.empty()) {
    error_ = "Xvfb did not start\n" + server_->ErrSoFar();
    return;
  }
  display_ = ":" + number;
}

VirtualDisplay::~VirtualDisplay() = default;  // the server ends with its Process

std::vector<std::pair<std::string, std::string>> VirtualDisplay::Env() const {
  return {{"DISPLAY", display_}, {"WAYLAND_DISPLAY", ""}, {"GSETTINGS_BACKEND", "memory"}, {"NO_AT_BRIDGE", "1"}};
}

ProcessResult VirtualDisplay::Tool(std::vector<std::string> argv) const {
  ProcessSpec tool;
  tool.argv = std::move(argv);
  tool.env = Env();
  tool.limit = std::chrono::seconds(30);
  return RunProcess(tool);
}

std::vector<std::string> VirtualDisplay::VisibleWindows(const std::string& pattern) const {
  std::istringstream ids(Tool({"xdotool", "search", "--onlyvisible", "--name", pattern}).out);
  std::vector<std::string> windows;
  for (std::string id; ids >> id;) windows.push_back(id);
  return windows;
}

bool VirtualDisplay::Press(const std::string& window, const std::string& key) const {
  return Tool({"xdotool", "windowfocus", "--sync", window}).exitCode == 0 &&
         Tool({"xdotool", "key", key}).exitCode == 0;
}

std::pair<int, int> VirtualDisplay::Size(const std::string& window) const {
  std::istringstream lines(Tool({"xdotool", "getwindowgeometry", "--shell", window}).out);
  int width = 0, height = 0;
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("WIDTH=", 0) == 0) width = std::atoi(line.c_str() + 6);
    if (line.rfind("HEIGHT=", 0) == 0) height = std::atoi(line.c_str() + 7);
  }
  return {width, height};
}

}  // namespace qytest

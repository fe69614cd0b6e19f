// What other clients of the display do to a window, for the window tests. There is no
// window manager on the virtual X server: its close request and its ping are sent here the
// same way, and a window is destroyed as `xdotool windowclose` does it.
#pragma once

#include <chrono>
#include <string>

#include "qytest/virtual_display.h"

namespace qytest {

// Sends the window WM_PROTOCOLS with WM_DELETE_WINDOW, as a window manager does when its
// close box is pressed; false when the display or the window cannot be reached.
bool RequestClose(const VirtualDisplay& display, const std::string& window);

// Destroys the window itself, without asking its program; false when the display or the
// window cannot be reached.
bool DestroyFromOutside(const VirtualDisplay& display, const std::string& window);

enum class PingAnswer {
  kAnswered,    // the window is still shown and its program answered
  kWindowGone,  // the window was or went out of sight (unmapped or destroyed) first
  kNoAnswer,    // neither within the time
  kNotSent,     // the display or the window cannot be reached
};

// A window manager's ping (_NET_WM_PING). The toolkit answers it from its event loop once
// every event that reached the window before it has been handled: an answer shows that a
// key or a close request sent earlier was taken, and what it did to the window is seen.
PingAnswer Ping(const VirtualDisplay& display, const std::string& window, std::chrono::milliseconds limit);

}  // namespace qytest

// The close box of a window manager, for the window tests: there is no window manager on
// the virtual X server, so the request it sends is sent here the same way.
#pragma once

#include <string>

#include "qytest/virtual_display.h"

namespace qytest {

// Sends the window WM_PROTOCOLS with WM_DELETE_WINDOW, as a window manager does when its
// close box is pressed; false when the display or the window cannot be reached.
bool RequestClose(const VirtualDisplay& display, const std::string& window);

}  // namespace qytest

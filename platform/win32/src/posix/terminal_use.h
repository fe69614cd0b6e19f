// Inside the Win32 layer: whether a terminal device is in use by the system or by a
// session, and so is a port that another program holds.
#pragma once

#include <sys/types.h>

#include <string>

namespace qywin32 {

// Whether the terminal device with this number is the system console or some session's
// controlling terminal. The console: /dev/console, /dev/tty0, and every console that
// procDir/consoles lists, by its number there or by its name in devDir. A session's
// terminal: /dev/tty (the caller's own), and the terminal of any process in procDir.
// A process or a file that vanishes or cannot be read while it is looked at is passed by.
bool IsTerminalInUse(dev_t device, const std::string& procDir, const std::string& devDir);

}  // namespace qywin32

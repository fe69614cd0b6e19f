// Inside the Win32 layer: the lines given back when a signal ends the process. The system
// closes every handle of a process that is ended from outside (Ctrl-C, kill, a closed
// terminal), so no setting of the tool outlives it then either.
#pragma once

#include <termios.h>

namespace qywin32 {

// The line on fd is open with these settings from now until ForgetLineAtKill(fd).
// SIGHUP, SIGINT, SIGQUIT and SIGTERM, where the process has left them their default
// effect, then first give every such line its settings back. Lines beyond a fixed number
// are not given back at a kill.
void GiveBackLineAtKill(int fd, const termios& opened);
void ForgetLineAtKill(int fd);

}  // namespace qywin32

// Test hook of the Win32 layer: where serial devices are looked for.
// The port list of the registry reads the terminal class directory (/sys/class/tty) and
// probes the legacy serial8250 ports in the device directory (/dev), where CreateFileA
// also finds a port given by name. Tests point both at a directory tree of their own.
// CreateFileA reads the process directory (/proc) to tell a terminal in use by the system
// or a session; tests may point it at a tree of their own as well.
#pragma once

#include <string>

namespace qyfake {

void SetDeviceDirs(const std::string& ttyClassDir, const std::string& devDir);
void SetProcDir(const std::string& procDir);
void ResetDeviceDirs();  // back to /sys/class/tty, /dev and /proc

}  // namespace qyfake

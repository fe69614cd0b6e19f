// Test hook of the Win32 layer: where serial devices are looked for.
// The port list of the registry reads the terminal class directory (/sys/class/tty) and
// probes the legacy serial8250 ports in the device directory (/dev), where CreateFileA
// also finds a port given by name. Tests point both at a directory tree of their own.
#pragma once

#include <string>

namespace qyfake {

void SetDeviceDirs(const std::string& ttyClassDir, const std::string& devDir);
void ResetDeviceDirs();  // back to /sys/class/tty and /dev

}  // namespace qyfake

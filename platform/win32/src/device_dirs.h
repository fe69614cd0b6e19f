// Inside the stand-in: where serial devices are looked for (see qyfake/device_dirs.h).
#pragma once

#include <string>

namespace qywin32 {

std::string TtyClassDir();  // /sys/class/tty
std::string DevDir();       // /dev

}  // namespace qywin32

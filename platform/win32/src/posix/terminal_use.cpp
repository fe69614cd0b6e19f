// Terminals in use as the console or as a session's terminal, as /proc and /dev tell.
#include "terminal_use.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>

#include "deadline.h"

namespace qywin32 {
namespace {

// The kernel's fixed numbers: the caller's own terminal (/dev/tty), the console
// (/dev/console), the virtual terminal in the foreground (/dev/tty0).
const dev_t kOwnTerminal = makedev(5, 0);
const dev_t kConsole = makedev(5, 1);
const dev_t kForegroundTerminal = makedev(4, 0);

// Enough for every line of /proc/consoles, and for a stat line up to its terminal field:
// the process name in it has at most 64 characters.
constexpr size_t kConsolesLimit = 16 * 1024;
constexpr size_t kStatLimit = 512;

// The start of a file, up to limit bytes; empty when it cannot be read (a process that has
// ended, a file that is not there).
std::string ReadStart(const std::string& path, size_t limit) {
  const int fd = RetryOnEintr([&] { return ::open(path.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC); });
  if (fd < 0) return {};
  std::string text(limit, '\0');
  size_t got = 0;
  while (got < limit) {
    const ssize_t n = RetryOnEintr([&] { return ::read(fd, text.data() + got, limit - got); });
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  ::close(fd);
  text.resize(got);
  return text;
}

bool IsDeviceAt(const std::string& path, dev_t device) {
  struct stat named {};
  return ::stat(path.c_str(), &named) == 0 && S_ISCHR(named.st_mode) && named.st_rdev == device;
}

// A line of /proc/consoles: the console's name, its flags, and last its device number
// "MAJOR:MINOR" (missing for a console without a device, as a network console).
bool IsListedConsole(const std::string& line, dev_t device, const std::string& devDir) {
  const size_t nameEnd = line.find_first_of(" \t");
  const std::string name = line.substr(0, nameEnd);
  if (!name.empty() && name.find('/') == std::string::npos && IsDeviceAt(devDir + "/" + name, device)) {
    return true;
  }
  const size_t last = line.find_last_of(" \t");
  if (last == std::string::npos) return false;
  unsigned int major = 0;
  unsigned int minor = 0;
  char after = 0;
  return std::sscanf(line.c_str() + last + 1, "%u:%u%c", &major, &minor, &after) == 2 &&
         makedev(major, minor) == device;
}

bool IsConsole(dev_t device, const std::string& procDir, const std::string& devDir) {
  if (device == kConsole || device == kForegroundTerminal) return true;
  // In a container /dev/console is a pseudo-terminal bound over the node.
  if (IsDeviceAt(devDir + "/console", device) || IsDeviceAt(devDir + "/tty0", device)) return true;
  const std::string consoles = ReadStart(procDir + "/consoles", kConsolesLimit);
  size_t begin = 0;
  while (begin < consoles.size()) {
    size_t end = consoles.find('\n', begin);
    if (end == std::string::npos) end = consoles.size();
    if (IsListedConsole(consoles.substr(begin, end - begin), device, devDir)) return true;
    begin = end + 1;
  }
  return false;
}

// The controlling terminal in a line of /proc/PID/stat: "PID (NAME) STATE PPID PGRP
// SESSION TTY_NR ...". NAME may hold blanks and parentheses; only the last ')' ends it.
// TTY_NR is the number in the kernel's own encoding (the minor's low byte, the major, then
// the minor's upper bits); 0 for a process without a terminal.
bool TerminalOfProcess(const std::string& stat, dev_t& terminal) {
  const size_t nameEnd = stat.rfind(')');
  if (nameEnd == std::string::npos) return false;
  char state = 0;
  long long parent = 0;
  long long group = 0;
  long long session = 0;
  long long ttyNr = 0;
  if (std::sscanf(stat.c_str() + nameEnd + 1, " %c %lld %lld %lld %lld", &state, &parent, &group,
                  &session, &ttyNr) != 5 ||
      ttyNr == 0) {
    return false;
  }
  const auto nr = static_cast<uint32_t>(ttyNr);
  terminal = makedev((nr >> 8) & 0xfff, (nr & 0xff) | ((nr >> 12) & 0xfff00));
  return true;
}

bool IsProcessId(const char* name) {
  if (*name == '\0') return false;
  for (; *name != '\0'; ++name) {
    if (*name < '0' || *name > '9') return false;
  }
  return true;
}

bool IsSessionTerminal(dev_t device, const std::string& procDir) {
  if (device == kOwnTerminal) return true;
  const std::unique_ptr<DIR, int (*)(DIR*)> processes(::opendir(procDir.c_str()), ::closedir);
  if (!processes) return false;
  while (const dirent* entry = ::readdir(processes.get())) {
    if (!IsProcessId(entry->d_name)) continue;
    dev_t terminal = 0;
    if (TerminalOfProcess(ReadStart(procDir + "/" + entry->d_name + "/stat", kStatLimit), terminal) &&
        terminal == device) {
      return true;
    }
  }
  return false;
}

}  // namespace

bool IsTerminalInUse(dev_t device, const std::string& procDir, const std::string& devDir) {
  return IsConsole(device, procDir, devDir) || IsSessionTerminal(device, procDir);
}

}  // namespace qywin32

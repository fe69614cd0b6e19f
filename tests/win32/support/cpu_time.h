// Test support: the processor time that some threads of this process have used, and how
// often they went to sleep, to show that the threads under test wait and do not spin.
// The test's own thread, which keeps looking, is left out by taking only the threads that
// a step of the test started.
#pragma once

#include <dirent.h>
#include <sys/types.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>

namespace qytest {

// The threads of this process now.
inline std::set<pid_t> ThreadIds() {
  std::set<pid_t> ids;
  if (DIR* tasks = ::opendir("/proc/self/task")) {
    while (const dirent* entry = ::readdir(tasks))
      if (const int id = std::atoi(entry->d_name); id > 0) ids.insert(id);
    ::closedir(tasks);
  }
  return ids;
}

// The threads there are now that were not there before.
inline std::set<pid_t> ThreadsSince(const std::set<pid_t>& before) {
  std::set<pid_t> started;
  for (const pid_t id : ThreadIds())
    if (!before.count(id)) started.insert(id);
  return started;
}

struct ThreadUse {
  std::chrono::nanoseconds cpu{0};  // user and system time
  long sleeps = 0;                  // times it gave up the processor to wait
};

// What the threads have used so far; a thread that has ended counts no more.
inline ThreadUse UseOf(const std::set<pid_t>& threads) {
  static const long ticksPerSecond = ::sysconf(_SC_CLK_TCK);
  ThreadUse use;
  for (const pid_t id : threads) {
    const std::string task = "/proc/self/task/" + std::to_string(id);
    std::ifstream statFile(task + "/stat");
    const std::string stat((std::istreambuf_iterator<char>(statFile)), std::istreambuf_iterator<char>());
    const size_t nameEnd = stat.rfind(')');  // the name may hold blanks and parentheses
    if (nameEnd == std::string::npos) continue;
    // From the state on: utime and stime are the 12th and 13th fields, in clock ticks.
    std::istringstream fields(stat.substr(nameEnd + 2));
    std::string skipped;
    for (int i = 0; i < 11; ++i) fields >> skipped;
    long long user = 0, system = 0;
    if (!(fields >> user >> system)) continue;
    use.cpu += std::chrono::nanoseconds((user + system) * 1000000000LL / ticksPerSecond);

    std::ifstream status(task + "/status");
    for (std::string line; std::getline(status, line);)
      if (line.rfind("voluntary_ctxt_switches:", 0) == 0) use.sleeps += std::atol(line.c_str() + 24);
  }
  return use;
}

}  // namespace qytest

// Test support: the processor time that the whole process has used, to show that nothing
// spins while the code under test waits.
#pragma once

#include <time.h>

#include <chrono>

namespace qytest {

inline std::chrono::nanoseconds ProcessCpuTime() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

}  // namespace qytest

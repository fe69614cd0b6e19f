// Test hook of the Win32 layer: a virtual clock for timing tests.
// While a VirtualClock exists, Sleep(ms) advances it by ms instead of sleeping,
// so pacing and reply delays are checked exactly, whatever the machine's load.
#pragma once

#include <atomic>
#include <cstdint>

namespace qyfake {

class VirtualClock {
 public:
  VirtualClock();   // installs itself, starting at 0 ms; only one may exist at a time
  ~VirtualClock();  // uninstalls
  VirtualClock(const VirtualClock&) = delete;
  VirtualClock& operator=(const VirtualClock&) = delete;

  uint64_t Now() const;       // virtual milliseconds since installation
  void Advance(uint64_t ms);  // what Sleep(ms) does while installed

  static VirtualClock* Current();  // the installed clock, or nullptr

 private:
  std::atomic<uint64_t> now_{0};
};

// Milliseconds on the installed virtual clock, or on a monotonic real clock when none is.
uint64_t NowMs();

}  // namespace qyfake

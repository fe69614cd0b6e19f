// Inside the Win32 layer: the clock that a finite Sleep waits on. The machine's own is the
// monotonic clock; a testing library may install a clock of its own, which then stands
// for the wait.
#pragma once

#include <cstdint>

namespace qywin32 {

class SleepClock {
 public:
  virtual ~SleepClock() = default;
  virtual void Sleep(uint64_t ms);  // waits ms on the monotonic clock
};

// The installed clock, or the machine's own.
SleepClock& CurrentSleepClock();
// The clock is never destroyed while installed; nullptr: the machine's own again.
void InstallSleepClock(SleepClock* clock);

}  // namespace qywin32

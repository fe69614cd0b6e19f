// The clock that Sleep waits on.
#include "sleep_clock.h"

#include <atomic>

#include "deadline.h"

namespace qywin32 {
namespace {

std::atomic<SleepClock*> g_installed{nullptr};

}  // namespace

void SleepClock::Sleep(uint64_t ms) { Deadline::AfterMs(ms).SleepUntil(); }

SleepClock& CurrentSleepClock() {
  static SleepClock* const machine = new SleepClock();  // outlives every static destructor
  SleepClock* installed = g_installed.load();
  return installed ? *installed : *machine;
}

void InstallSleepClock(SleepClock* clock) { g_installed.store(clock); }

}  // namespace qywin32

// The virtual clock of timing tests, and the time that fake ports stamp.
#include <qyfake/virtual_clock.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "sleep_clock.h"

namespace qyfake {
namespace {

std::atomic<VirtualClock*> g_current{nullptr};

// What Sleep waits on from the first virtual clock on: the clock installed at the time, or
// real time when none is (a Sleep that began as the clock went away, say).
class VirtualSleep : public qywin32::SleepClock {
 public:
  void Sleep(uint64_t ms) override {
    if (VirtualClock* clock = VirtualClock::Current()) {
      clock->Advance(ms);
      return;
    }
    SleepClock::Sleep(ms);
  }
};

// Installed once and never taken away: whether a clock exists is g_current alone, so that
// a clock that goes away cannot take the sleep from one made meanwhile.
void UseVirtualSleep() {
  static VirtualSleep* const sleep = [] {
    auto* made = new VirtualSleep();  // outlives every Sleep under way
    qywin32::InstallSleepClock(made);
    return made;
  }();
  (void)sleep;
}

}  // namespace

VirtualClock::VirtualClock() {
  VirtualClock* expected = nullptr;
  if (!g_current.compare_exchange_strong(expected, this)) {
    std::fprintf(stderr, "qyfake::VirtualClock: a second clock while one is installed\n");
    std::abort();
  }
  UseVirtualSleep();
}

VirtualClock::~VirtualClock() { g_current.store(nullptr); }

uint64_t VirtualClock::Now() const { return now_.load(); }

void VirtualClock::Advance(uint64_t ms) { now_.fetch_add(ms); }

VirtualClock* VirtualClock::Current() { return g_current.load(); }

uint64_t NowMs() {
  if (VirtualClock* clock = VirtualClock::Current()) return clock->Now();
  using namespace std::chrono;
  return static_cast<uint64_t>(
      duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

}  // namespace qyfake

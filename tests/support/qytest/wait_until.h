// Waiting for something to become true, with a deadline, by asking again and again, for
// what cannot tell when it changes (another program's windows, a file, a thread's state);
// what can tell is waited for on a condition variable. Never a fixed sleep before a check.
#pragma once

#include <algorithm>
#include <chrono>
#include <thread>

namespace qytest {

// Asks ready() every `every` until it says yes or limit has passed; ready is asked once
// more at the deadline, so a slow last step still counts.
template <class Ready>
bool WaitUntil(Ready&& ready, std::chrono::milliseconds limit,
               std::chrono::milliseconds every = std::chrono::milliseconds(10)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    if (ready()) return true;
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) return ready();
    std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(every, deadline - now));
  }
}

}  // namespace qytest

// Test support: a call made on a thread of its own, so that a test can wait for it with a
// deadline, and can tell when it is asleep in the kernel waiting for a line or for time
// (not spinning, and not held up on a lock on its way there). A call that never returns
// is left behind when the object goes, its test having failed by then: the call must own
// everything it uses.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

namespace qytest {

inline constexpr std::chrono::seconds kCallPatience{10};

class PendingCall {
 public:
  explicit PendingCall(std::function<void()> call);
  ~PendingCall();
  PendingCall(const PendingCall&) = delete;
  PendingCall& operator=(const PendingCall&) = delete;

  // Whether the call's thread is asleep in a poll or a sleep, or has returned, within the
  // limit.
  bool WaitUntilAsleep(std::chrono::milliseconds limit = kCallPatience);
  bool WaitUntilReturned(std::chrono::milliseconds limit = kCallPatience);

 private:
  struct State;
  std::shared_ptr<State> m_state;
  std::thread m_thread;
};

}  // namespace qytest

// Inside the Win32 layer: the one place where timed waits on the real clock are made.
#pragma once

#include <poll.h>
#include <time.h>

#include <cerrno>
#include <chrono>
#include <cstdint>

namespace qywin32 {

// Repeats a system call that a signal interrupted; every call of the layer that can be
// interrupted goes through here.
template <class Call>
auto RetryOnEintr(Call call) {
  auto result = call();
  while (result == -1 && errno == EINTR) result = call();
  return result;
}

// A point on the monotonic clock, or never.
class Deadline {
 public:
  static Deadline Never();
  static Deadline AfterMs(uint64_t ms);

  bool IsNever() const { return m_never; }
  bool Passed() const;
  std::chrono::nanoseconds Remaining() const;  // 0 once passed; not for a deadline of never

  // Sleeps until the deadline has passed; a deadline of never sleeps for ever.
  void SleepUntil() const;
  // poll() on the descriptors until one is ready or the deadline passes: the count of ready
  // descriptors, 0 at the deadline, -1 with errno on failure.
  int Poll(pollfd* fds, nfds_t count) const;

 private:
  Deadline() = default;
  bool m_never = true;
  timespec m_at{};
};

}  // namespace qywin32

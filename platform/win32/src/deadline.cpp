// Timed waits on the monotonic clock. A wait never ends early: an interrupted wait is
// taken up again with the time that is left.
#include "deadline.h"

#include <unistd.h>

#include <climits>

namespace qywin32 {
namespace {

constexpr long kNsPerSec = 1000000000L;

timespec MonotonicNow() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now;
}

bool Before(const timespec& a, const timespec& b) {
  return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
}

}  // namespace

Deadline Deadline::Never() { return Deadline(); }

Deadline Deadline::AfterMs(uint64_t ms) {
  Deadline d;
  d.m_never = false;
  d.m_at = MonotonicNow();
  const uint64_t maxSeconds = static_cast<uint64_t>(INT_MAX);
  const uint64_t seconds = ms / 1000 > maxSeconds ? maxSeconds : ms / 1000;
  d.m_at.tv_sec += static_cast<time_t>(seconds);
  d.m_at.tv_nsec += static_cast<long>(ms % 1000) * 1000000L;
  if (d.m_at.tv_nsec >= kNsPerSec) {
    d.m_at.tv_sec += 1;
    d.m_at.tv_nsec -= kNsPerSec;
  }
  return d;
}

bool Deadline::Passed() const { return !m_never && !Before(MonotonicNow(), m_at); }

std::chrono::nanoseconds Deadline::Remaining() const {
  const timespec now = MonotonicNow();
  if (m_never || !Before(now, m_at)) return std::chrono::nanoseconds(0);
  return std::chrono::seconds(m_at.tv_sec - now.tv_sec) +
         std::chrono::nanoseconds(m_at.tv_nsec - now.tv_nsec);
}

void Deadline::SleepUntil() const {
  if (m_never) {
    for (;;) pause();
  }
  RetryOnEintr([this] {
    // clock_nanosleep gives its error as the result, not through errno.
    const int err = clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &m_at, nullptr);
    errno = err;
    return err == 0 ? 0 : -1;
  });
}

int Deadline::Poll(pollfd* fds, nfds_t count) const {
  return RetryOnEintr([&] {
    if (m_never) return ppoll(fds, count, nullptr, nullptr);
    timespec left{0, 0};
    const timespec now = MonotonicNow();
    if (Before(now, m_at)) {
      left.tv_sec = m_at.tv_sec - now.tv_sec;
      left.tv_nsec = m_at.tv_nsec - now.tv_nsec;
      if (left.tv_nsec < 0) {
        left.tv_sec -= 1;
        left.tv_nsec += kNsPerSec;
      }
    }
    return ppoll(fds, count, &left, nullptr);
  });
}

}  // namespace qywin32

// A call on a thread of its own, waited for with deadlines.
#include "pending_call.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <condition_variable>
#include <fstream>
#include <mutex>
#include <string>

#include "qytest/wait_until.h"

namespace qytest {
namespace {

// The system calls in which the calls under test wait for a line or for time to pass.
// A wait on a lock (futex) is not one of them: a call held up there has not got as far.
bool IsWaitOfTheCall(long call) {
  switch (call) {
#ifdef SYS_poll
    case SYS_poll:
#endif
#ifdef SYS_nanosleep
    case SYS_nanosleep:
#endif
    case SYS_ppoll:
    case SYS_clock_nanosleep:
      return true;
    default:
      return false;
  }
}

// Whether the thread is asleep in the kernel in one of those calls. /proc shows the call's
// number only while the thread is blocked in it ("running" otherwise).
bool AsleepInAWait(pid_t tid) {
  std::ifstream file("/proc/self/task/" + std::to_string(tid) + "/syscall");
  long call = -1;
  return static_cast<bool>(file >> call) && IsWaitOfTheCall(call);
}

}  // namespace

struct PendingCall::State {
  std::mutex lock;
  std::condition_variable changed;
  pid_t tid = 0;
  bool returned = false;
};

PendingCall::PendingCall(std::function<void()> call) : m_state(std::make_shared<State>()) {
  m_thread = std::thread([state = m_state, call = std::move(call)] {
    {
      std::lock_guard<std::mutex> guard(state->lock);
      state->tid = gettid();
    }
    state->changed.notify_all();
    call();
    {
      std::lock_guard<std::mutex> guard(state->lock);
      state->returned = true;
    }
    state->changed.notify_all();
  });
}

PendingCall::~PendingCall() {
  if (WaitUntilReturned(std::chrono::milliseconds(0))) {
    m_thread.join();
  } else {
    m_thread.detach();
  }
}

bool PendingCall::WaitUntilAsleep(std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  pid_t tid = 0;
  {
    std::unique_lock<std::mutex> guard(m_state->lock);
    if (!m_state->changed.wait_until(guard, deadline, [&] { return m_state->tid != 0; })) return false;
    tid = m_state->tid;
  }
  // The thread's state is known only to the kernel: it is looked at every millisecond.
  bool returned = false;
  const bool asleep = WaitUntil(
      [&] {
        {
          std::lock_guard<std::mutex> guard(m_state->lock);
          returned = m_state->returned;
        }
        return returned || AsleepInAWait(tid);
      },
      std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()),
      std::chrono::milliseconds(1));
  return asleep && !returned;
}

bool PendingCall::WaitUntilReturned(std::chrono::milliseconds limit) {
  std::unique_lock<std::mutex> guard(m_state->lock);
  return m_state->changed.wait_for(guard, limit, [&] { return m_state->returned; });
}

}  // namespace qytest

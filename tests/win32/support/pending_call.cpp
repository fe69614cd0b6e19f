// A call on a thread of its own, waited for with deadlines.
#include "pending_call.h"

#include <unistd.h>

#include <condition_variable>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>

#include "qytest/wait_until.h"

namespace qytest {
namespace {

// The thread's scheduling state as /proc shows it: 'S' while it sleeps in a wait.
char ThreadState(pid_t tid) {
  std::ifstream stat("/proc/self/task/" + std::to_string(tid) + "/stat");
  const std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  const size_t nameEnd = text.rfind(')');  // the name may hold blanks and parentheses
  if (nameEnd == std::string::npos || nameEnd + 2 >= text.size()) return '?';
  return text[nameEnd + 2];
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
        return returned || ThreadState(tid) == 'S';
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

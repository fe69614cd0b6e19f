// The test support that says when a call is asleep in its wait: a call held up on a lock
// before it gets there is not.
#include <poll.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <mutex>

#include "pending_call.h"

namespace {

using namespace std::chrono_literals;

// Both ends of a pipe, closed when the last owner lets go.
struct Pipe {
  Pipe() { ok = ::pipe(fds) == 0; }
  ~Pipe() {
    if (!ok) return;
    ::close(fds[0]);
    ::close(fds[1]);
  }
  int fds[2] = {-1, -1};
  bool ok = false;
};

TEST(PendingCallAsleep, NotWhileHeldOnALockOnlyOnceInItsWait) {
  auto lock = std::make_shared<std::mutex>();
  auto pipe = std::make_shared<Pipe>();
  ASSERT_TRUE(pipe->ok);
  std::unique_lock<std::mutex> holding(*lock);
  qytest::PendingCall call([lock, pipe] {
    { std::lock_guard<std::mutex> guard(*lock); }
    pollfd wait{pipe->fds[0], POLLIN, 0};
    ::poll(&wait, 1, -1);
  });
  EXPECT_FALSE(call.WaitUntilAsleep(300ms)) << "a wait on the lock was taken for the call's own wait";
  holding.unlock();
  EXPECT_TRUE(call.WaitUntilAsleep()) << "the wait in poll was not seen";
  ASSERT_EQ(::write(pipe->fds[1], "x", 1), 1);
  EXPECT_TRUE(call.WaitUntilReturned());
}

}  // namespace

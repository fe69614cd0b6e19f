// Sleep, the virtual clock, threads and the per-thread last error.
#include <gtest/gtest.h>
#include <qyfake/virtual_clock.h>
#include <windows.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

// With a VirtualClock in scope, Sleep adds its milliseconds to that clock instead of blocking, so
// 2000 plus 5 plus 0 gives 2005.
TEST(SleepTest, AdvancesTheVirtualClockInsteadOfSleeping) {
  qyfake::VirtualClock clock;
  EXPECT_EQ(&clock, qyfake::VirtualClock::Current());
  EXPECT_EQ(0u, qyfake::NowMs());
  Sleep(2000);
  Sleep(5);
  Sleep(0);  // yields only
  EXPECT_EQ(2005u, clock.Now());
  EXPECT_EQ(2005u, qyfake::NowMs());
}

TEST(SleepTest, WithoutAVirtualClockSleepsAtLeastTheTime) {
  // No clock may be current here, so Sleep has to wait in real time.
  ASSERT_EQ(nullptr, qyfake::VirtualClock::Current());
  const auto start = std::chrono::steady_clock::now();
  Sleep(30);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(30));
}

// The test and the thread it starts both read and write these fields at the same time, hence the
// atomics.
struct ThreadProbe {
  std::atomic<DWORD> seenId{0};
  std::atomic<bool> release{false};
  std::atomic<bool> done{false};
};

// Records its own thread id, then spins until the test sets release, so the test can see that the
// thread is still running.
DWORD WINAPI RecordId(LPVOID param) {
  auto* probe = static_cast<ThreadProbe*>(param);
  probe->seenId = GetCurrentThreadId();
  while (!probe->release) std::this_thread::yield();
  // Once done is set, the test may return and destroy the probe.
  probe->done = true;  // the last touch of the probe
  return 7;
}

TEST(CreateThreadTest, RunsTheProcedureAndIsWaitable) {
  ThreadProbe probe;
  DWORD id = 0;
  HANDLE thread = CreateThread(NULL, 0, RecordId, &probe, 0, &id);
  ASSERT_NE(nullptr, thread);
  // The thread is still spinning on release, so a 10 ms wait has to time out.
  EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(thread, 10));
  probe.release = true;
  EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(thread, INFINITE));
  EXPECT_EQ(id, probe.seenId.load());
  EXPECT_NE(GetCurrentThreadId(), id);
  EXPECT_TRUE(CloseHandle(thread));
  // The handle is closed, so the wait fails and the last error is set to ERROR_INVALID_HANDLE.
  EXPECT_EQ(WAIT_FAILED, WaitForSingleObject(thread, 0));
  EXPECT_EQ(ERROR_INVALID_HANDLE, GetLastError());
}

TEST(CreateThreadTest, ClosingTheHandleLeavesTheThreadRunning) {
  ThreadProbe probe;
  HANDLE thread = CreateThread(NULL, 64 * 1024, RecordId, &probe, 0, NULL);
  ASSERT_NE(nullptr, thread);
  EXPECT_TRUE(CloseHandle(thread));
  // The handle is already closed, so the test learns the thread has finished by watching done.
  probe.release = true;
  while (!probe.done) std::this_thread::yield();
  EXPECT_NE(0u, probe.seenId.load());
}

TEST(CreateThreadTest, UnsupportedRequestsFailLoudly) {
  ThreadProbe probe;
  probe.release = true;
  // release is already set, so a thread that started anyway would finish at once.
  EXPECT_EQ(nullptr, CreateThread(NULL, 0, RecordId, &probe, CREATE_SUSPENDED, NULL));
  EXPECT_EQ(ERROR_CALL_NOT_IMPLEMENTED, GetLastError());
  EXPECT_EQ(nullptr, CreateThread(NULL, 0, NULL, &probe, 0, NULL));
  EXPECT_EQ(ERROR_INVALID_PARAMETER, GetLastError());
}

TEST(LastErrorTest, EachThreadHasItsOwn) {
  SetLastError(ERROR_ACCESS_DENIED);
  std::thread other([] {
    // A new thread starts with ERROR_SUCCESS, and its own SetLastError must leave the main
    // thread's value alone.
    EXPECT_EQ(ERROR_SUCCESS, GetLastError());
    SetLastError(ERROR_FILE_NOT_FOUND);
  });
  other.join();
  EXPECT_EQ(ERROR_ACCESS_DENIED, GetLastError());
}

}  // namespace

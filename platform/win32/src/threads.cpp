// CreateThread and GetCurrentThreadId on POSIX threads. The new thread is detached: it
// owns a reference to its ThreadObject, which WaitForSingleObject waits on.
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <memory>

#include <win32/errors.h>
#include <win32/threads.h>

#include "last_error.h"
#include "thread_object.h"

namespace qywin32 {

void ThreadObject::MarkEnded(DWORD exitCode) {
  std::lock_guard<std::mutex> lock(m_lock);
  m_hasEnded = true;
  m_exitCode = exitCode;
  m_ended.notify_all();
}

bool ThreadObject::WaitUntilEnded(const Deadline& deadline) {
  std::unique_lock<std::mutex> lock(m_lock);
  while (!m_hasEnded) {
    if (deadline.IsNever()) {
      m_ended.wait(lock);
    } else {
      if (deadline.Passed()) return false;
      m_ended.wait_for(lock, deadline.Remaining());
    }
  }
  return true;
}

namespace {

struct StartBlock {
  std::shared_ptr<ThreadObject> thread;
  LPTHREAD_START_ROUTINE routine;
  LPVOID parameter;
  std::mutex lock;
  std::condition_variable started;
  bool hasId = false;
  DWORD id = 0;
};

void* ThreadMain(void* arg) {
  auto* handOver = static_cast<std::shared_ptr<StartBlock>*>(arg);
  const std::shared_ptr<StartBlock> start = std::move(*handOver);
  delete handOver;
  {
    std::lock_guard<std::mutex> lock(start->lock);
    start->id = GetCurrentThreadId();
    start->hasId = true;
    start->started.notify_all();
  }
  const DWORD exitCode = start->routine(start->parameter);
  start->thread->MarkEnded(exitCode);
  return nullptr;
}

}  // namespace
}  // namespace qywin32

HANDLE CreateThread(LPSECURITY_ATTRIBUTES /*lpThreadAttributes*/, SIZE_T dwStackSize,
                    LPTHREAD_START_ROUTINE lpStartAddress, LPVOID lpParameter,
                    DWORD dwCreationFlags, LPDWORD lpThreadId) {
  using qywin32::StartBlock;
  if (lpStartAddress == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (dwCreationFlags != 0) {
    SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
    return nullptr;
  }
  auto start = std::make_shared<StartBlock>();
  start->thread = std::make_shared<qywin32::ThreadObject>();
  start->routine = lpStartAddress;
  start->parameter = lpParameter;

  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
  if (dwStackSize != 0) {
    const SIZE_T minimum = static_cast<SIZE_T>(PTHREAD_STACK_MIN);
    pthread_attr_setstacksize(&attr, dwStackSize < minimum ? minimum : dwStackSize);
  }
  auto* arg = new std::shared_ptr<StartBlock>(start);
  pthread_t thread;
  const int err = pthread_create(&thread, &attr, qywin32::ThreadMain, arg);
  pthread_attr_destroy(&attr);
  if (err != 0) {
    delete arg;
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  {
    std::unique_lock<std::mutex> lock(start->lock);
    start->started.wait(lock, [&] { return start->hasId; });
  }
  if (lpThreadId != nullptr) *lpThreadId = start->id;
  return qywin32::InsertHandle(start->thread);
}

DWORD GetCurrentThreadId() { return static_cast<DWORD>(::syscall(SYS_gettid)); }

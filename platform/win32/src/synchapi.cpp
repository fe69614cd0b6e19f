// Sleep and WaitForSingleObject.
#include <sched.h>

#include <win32/errors.h>
#include <win32/synchapi.h>

#include "deadline.h"
#include "last_error.h"
#include "sleep_clock.h"
#include "thread_object.h"

void Sleep(DWORD dwMilliseconds) {
  if (dwMilliseconds == 0) {
    sched_yield();
    return;
  }
  if (dwMilliseconds == INFINITE) {
    qywin32::Deadline::Never().SleepUntil();
    return;
  }
  qywin32::CurrentSleepClock().Sleep(dwMilliseconds);
}

DWORD WaitForSingleObject(HANDLE hHandle, DWORD dwMilliseconds) {
  std::shared_ptr<qywin32::KernelObject> object = qywin32::FindHandle(hHandle);
  if (!object) {
    SetLastError(ERROR_INVALID_HANDLE);
    return WAIT_FAILED;
  }
  auto thread = std::dynamic_pointer_cast<qywin32::ThreadObject>(object);
  if (!thread) {
    SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
    return WAIT_FAILED;
  }
  const qywin32::Deadline deadline = dwMilliseconds == INFINITE
                                         ? qywin32::Deadline::Never()
                                         : qywin32::Deadline::AfterMs(dwMilliseconds);
  return thread->WaitUntilEnded(deadline) ? WAIT_OBJECT_0 : WAIT_TIMEOUT;
}

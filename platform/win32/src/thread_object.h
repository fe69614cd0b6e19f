// Inside the Win32 layer: a thread behind a handle.
#pragma once

#include <condition_variable>
#include <mutex>

#include <win32/types.h>

#include "deadline.h"
#include "handle_table.h"

namespace qywin32 {

class ThreadObject : public KernelObject {
 public:
  void MarkEnded(DWORD exitCode);
  // Whether the thread ended before the deadline.
  bool WaitUntilEnded(const Deadline& deadline);

 private:
  std::mutex m_lock;
  std::condition_variable m_ended;
  bool m_hasEnded = false;
  DWORD m_exitCode = 0;
};

}  // namespace qywin32

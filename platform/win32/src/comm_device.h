// Inside the Win32 layer: an open serial device, behind a handle: a terminal device on a
// descriptor (posix/tty_device.h), or what an installed device source opens.
#pragma once

#include <mutex>

#include <win32/commapi.h>

#include "comm_timeouts.h"
#include "handle_table.h"

namespace qywin32 {

class CommDevice : public KernelObject {
 public:
  COMMTIMEOUTS Timeouts() const {
    std::lock_guard<std::mutex> lock(m_timeoutsLock);
    return m_timeouts;
  }
  void SetTimeouts(const COMMTIMEOUTS& timeouts) {
    std::lock_guard<std::mutex> lock(m_timeoutsLock);
    m_timeouts = timeouts;
  }

  // Each sets the last error and gives FALSE on failure.
  virtual BOOL Read(BYTE* buffer, DWORD count, DWORD* read, const ReadPlan& plan) = 0;
  virtual BOOL Write(const BYTE* bytes, DWORD count, DWORD* written, const Deadline& deadline) = 0;
  virtual BOOL GetState(DCB& dcb) = 0;
  virtual BOOL SetState(const DCB& dcb) = 0;

 private:
  mutable std::mutex m_timeoutsLock;
  COMMTIMEOUTS m_timeouts{};  // a new handle: all 0
};

// The settings of a port that has not been set yet: 9600 baud, 8N1, DTR and RTS on.
DCB DefaultDcb();

}  // namespace qywin32

// Opening a terminal device and holding it; its bytes move in line_io.cpp.
#include "tty_device.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <win32/errors.h>

#include "last_error.h"
#include "line_io.h"

namespace qywin32 {

std::shared_ptr<TtyDevice> TtyDevice::Open(const std::string& path, int accessFlags) {
  const int fd = RetryOnEintr(
      [&] { return ::open(path.c_str(), accessFlags | O_NOCTTY | O_NONBLOCK | O_CLOEXEC); });
  if (fd < 0) {
    FailWithErrno();
    return nullptr;
  }
  if (RetryOnEintr([&] { return ::flock(fd, LOCK_EX | LOCK_NB); }) != 0) {
    const int err = errno;
    ::close(fd);
    Fail(err == EWOULDBLOCK ? ERROR_ACCESS_DENIED : Win32ErrorFromErrno(err));
    return nullptr;
  }
  ::ioctl(fd, TIOCEXCL);  // not every device is a terminal that knows it
  return std::shared_ptr<TtyDevice>(new TtyDevice(fd));
}

TtyDevice::~TtyDevice() {
  ::ioctl(m_fd, TIOCNXCL);
  ::close(m_fd);  // releases the lock; close is not retried on Linux
}

BOOL TtyDevice::Read(BYTE* buffer, DWORD count, DWORD* read, const ReadPlan& plan) {
  return ReadFromLine(m_fd, buffer, count, read, plan);
}

BOOL TtyDevice::Write(const BYTE* bytes, DWORD count, DWORD* written, const Deadline& deadline) {
  return WriteToLine(m_fd, bytes, count, written, deadline);
}

}  // namespace qywin32

// Opening a terminal device and holding it; its bytes move in line_io.cpp.
#include "tty_device.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <win32/errors.h>

#include "last_error.h"
#include "line_io.h"

namespace qywin32 {
namespace {

std::shared_ptr<TtyDevice> Refuse(DWORD error) {
  Fail(error);
  return nullptr;
}

}  // namespace

std::shared_ptr<TtyDevice> TtyDevice::Open(const std::string& path, int accessFlags) {
  // Only a character device is opened at all: opening a FIFO wakes the writer that waits
  // on it, and opening a disc drive may close its tray.
  struct stat named {};
  if (RetryOnEintr([&] { return ::stat(path.c_str(), &named); }) != 0) {
    return Refuse(Win32ErrorFromErrno(errno));
  }
  if (!S_ISCHR(named.st_mode)) return Refuse(ERROR_FILE_NOT_FOUND);
  const int fd = RetryOnEintr(
      [&] { return ::open(path.c_str(), accessFlags | O_NOCTTY | O_NONBLOCK | O_CLOEXEC); });
  if (fd < 0) return Refuse(Win32ErrorFromErrno(errno));
  // What was opened is what counts (the name may point elsewhere by now), and only a
  // terminal is a serial port.
  struct stat opened {};
  if (::fstat(fd, &opened) != 0 || !S_ISCHR(opened.st_mode) || !::isatty(fd)) {
    ::close(fd);
    return Refuse(ERROR_FILE_NOT_FOUND);
  }
  if (RetryOnEintr([&] { return ::flock(fd, LOCK_EX | LOCK_NB); }) != 0) {
    const int err = errno;
    ::close(fd);
    return Refuse(err == EWOULDBLOCK ? ERROR_ACCESS_DENIED : Win32ErrorFromErrno(err));
  }
  ::ioctl(fd, TIOCEXCL);  // for other programs only: the lock already keeps the layer's own out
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

// Opening, reading and writing a terminal device. The descriptor stays non-blocking;
// every wait is a poll() up to the deadline of the handle's time-outs. A line that has gone
// ends a call at once with ERROR_BAD_COMMAND, as a removed device does on Windows.
#include "tty_device.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <win32/errors.h>

#include "last_error.h"

namespace qywin32 {
namespace {

// A hang-up (the adapter unplugged, the far end of a pseudo-terminal closed) or an error
// on the line: no byte will pass any more, and poll() reports it at once every time.
constexpr short kLineGone = POLLHUP | POLLERR | POLLNVAL;

}  // namespace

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
  DWORD got = 0;
  bool gone = false;
  while (got < count) {
    const ssize_t n = RetryOnEintr([&] { return ::read(m_fd, buffer + got, count - got); });
    if (n > 0) {
      got += static_cast<DWORD>(n);
      continue;
    }
    // Nothing now: a raw terminal with VMIN 0 gives 0, a canonical one EAGAIN, and a line
    // that has gone gives 0 for ever, or EIO, while poll() reports it ready.
    const bool failed = n < 0 && errno != EAGAIN;
    if (failed || gone) {
      if (got > 0) break;  // what arrived first is handed over; the next call fails
      *read = 0;
      return failed ? FailLineWithErrno() : Fail(ERROR_BAD_COMMAND);
    }
    // The plan's deadline has already passed when it says to return at once: the poll
    // then only tells an idle line from one that has gone.
    pollfd p{m_fd, POLLIN, 0};
    const int ready = plan.deadline.Poll(&p, 1);
    if (ready < 0) {
      *read = got;
      return FailWithErrno();
    }
    if (ready == 0) break;  // time-out: a short read
    gone = (p.revents & kLineGone) != 0;
  }
  *read = got;
  return TRUE;
}

BOOL TtyDevice::Write(const BYTE* bytes, DWORD count, DWORD* written, const Deadline& deadline) {
  DWORD done = 0;
  while (done < count) {
    const ssize_t n = RetryOnEintr([&] { return ::write(m_fd, bytes + done, count - done); });
    if (n > 0) {
      done += static_cast<DWORD>(n);
      continue;
    }
    if (n < 0 && errno != EAGAIN) {
      *written = done;
      return FailLineWithErrno();
    }
    pollfd p{m_fd, POLLOUT, 0};
    const int ready = deadline.Poll(&p, 1);
    if (ready < 0) {
      *written = done;
      return FailWithErrno();
    }
    if (ready == 0) break;  // time-out: a short write
    if (p.revents & kLineGone) {
      *written = done;
      return Fail(ERROR_BAD_COMMAND);
    }
  }
  *written = done;
  return TRUE;
}

}  // namespace qywin32

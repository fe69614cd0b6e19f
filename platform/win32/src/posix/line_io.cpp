// Reading and writing a serial line. The descriptor stays non-blocking; every wait is a
// poll() up to the deadline of the handle's time-outs. A line that has gone ends a call at
// once with ERROR_BAD_COMMAND, as a removed device does on Windows.
#include "line_io.h"

#include <unistd.h>

#include <win32/errors.h>

#include "last_error.h"

namespace qywin32 {
namespace {

// A hang-up (the adapter unplugged, the far end of a pseudo-terminal closed) or an error
// on the line: no byte will pass any more, and poll() reports it at once every time.
constexpr short kLineGone = POLLHUP | POLLERR | POLLNVAL;

}  // namespace

BOOL ReadFromLine(int fd, BYTE* buffer, DWORD count, DWORD* read, const ReadPlan& plan) {
  DWORD got = 0;
  bool told = false;  // poll() has reported the line ready since the last byte came
  while (got < count) {
    const ssize_t n = RetryOnEintr([&] { return ::read(fd, buffer + got, count - got); });
    if (n > 0) {
      got += static_cast<DWORD>(n);
      told = false;
      continue;
    }
    // Nothing now: a raw terminal with VMIN 0 gives 0, a canonical one EAGAIN. Nothing
    // after poll() said ready means the line has gone: it gives 0 for ever, or EIO, and
    // poll() says ready again at once, so a wait would never end and never sleep.
    const bool failed = n < 0 && errno != EAGAIN;
    if (failed || told) {
      if (got > 0) break;  // what arrived first is handed over; the next call fails
      *read = 0;
      return failed ? FailLineWithErrno() : Fail(ERROR_BAD_COMMAND);
    }
    // The plan's deadline has already passed when it says to return at once: the poll
    // then only tells an idle line from one that is ready or gone.
    pollfd p{fd, POLLIN, 0};
    const int ready = plan.deadline.Poll(&p, 1);
    if (ready < 0) {
      *read = got;
      return FailWithErrno();
    }
    if (ready == 0) break;  // time-out: a short read
    told = true;
  }
  *read = got;
  return TRUE;
}

BOOL WriteToLine(int fd, const BYTE* bytes, DWORD count, DWORD* written, const Deadline& deadline) {
  DWORD done = 0;
  while (done < count) {
    const ssize_t n = RetryOnEintr([&] { return ::write(fd, bytes + done, count - done); });
    if (n > 0) {
      done += static_cast<DWORD>(n);
      continue;
    }
    if (n < 0 && errno != EAGAIN) {
      *written = done;
      return FailLineWithErrno();
    }
    pollfd p{fd, POLLOUT, 0};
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

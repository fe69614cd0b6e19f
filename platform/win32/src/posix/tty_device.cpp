// Opening a terminal device and holding it; its bytes move in line_io.cpp.
#include "tty_device.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <set>

#include <win32/errors.h>

#include "device_source.h"
#include "last_error.h"
#include "line_io.h"
#include "lines_at_kill.h"
#include "terminal_use.h"

namespace qywin32 {
namespace {

std::shared_ptr<TtyDevice> Refuse(DWORD error) {
  Fail(error);
  return nullptr;
}

// The lines that are open, for the end of the process.
struct OpenLines {
  const pid_t process = ::getpid();
  std::mutex lock;
  std::set<TtyDevice*> lines;
};

OpenLines& Lines() {
  static OpenLines* lines = new OpenLines();  // outlives every static destructor
  return *lines;
}

}  // namespace

TtyDevice::TtyDevice(int fd, const termios& opened) : m_fd(fd), m_opened(opened) {
  // The system closes every handle when the process ends; exit() gives the lines that are
  // still open back as CloseHandle does.
  static const bool atExit = (Lines(), std::atexit(RestoreOpenLines) == 0);
  (void)atExit;
  std::lock_guard<std::mutex> lock(Lines().lock);
  Lines().lines.insert(this);
  GiveBackLineAtKill(m_fd, m_opened);
}

void TtyDevice::RestoreOpenLines() {
  // A child forked by this process ends with its parent's lines, which are not its own, and
  // with the lock perhaps held by a thread that it does not have.
  if (::getpid() != Lines().process) return;
  std::lock_guard<std::mutex> lock(Lines().lock);
  for (TtyDevice* line : Lines().lines) line->RestoreOpenedSettings();
}

std::shared_ptr<TtyDevice> TtyDevice::Open(DeviceSource& source, const std::string& path,
                                           int accessFlags) {
  // Only a character device is opened at all: opening a FIFO wakes the writer that waits
  // on it, and opening a disc drive may close its tray. Nor is a terminal that is in use:
  // opening a serial line raises its modem lines under the program that holds it.
  struct stat named {};
  if (RetryOnEintr([&] { return ::stat(path.c_str(), &named); }) != 0) {
    return Refuse(Win32ErrorFromErrno(errno));
  }
  if (!S_ISCHR(named.st_mode)) return Refuse(ERROR_FILE_NOT_FOUND);
  if (IsTerminalInUse(named.st_rdev, source.ProcDir(), source.DevDir())) {
    return Refuse(ERROR_ACCESS_DENIED);
  }
  const int fd = RetryOnEintr(
      [&] { return ::open(path.c_str(), accessFlags | O_NOCTTY | O_NONBLOCK | O_CLOEXEC); });
  if (fd < 0) return Refuse(Win32ErrorFromErrno(errno));
  // What was opened is what counts (the name may point elsewhere by now), and only a
  // terminal is a serial port.
  struct stat opened {};
  termios settings{};
  if (::fstat(fd, &opened) != 0 || !S_ISCHR(opened.st_mode) || ::tcgetattr(fd, &settings) != 0) {
    ::close(fd);
    return Refuse(ERROR_FILE_NOT_FOUND);
  }
  if (RetryOnEintr([&] { return ::flock(fd, LOCK_EX | LOCK_NB); }) != 0) {
    const int err = errno;
    ::close(fd);
    return Refuse(err == EWOULDBLOCK ? ERROR_ACCESS_DENIED : Win32ErrorFromErrno(err));
  }
  ::ioctl(fd, TIOCEXCL);  // for other programs only: the lock already keeps the layer's own out
  // Looked at again once other programs are kept out: a session may have taken the line
  // since it was first looked at, or the name may reach another device by now.
  if (IsTerminalInUse(opened.st_rdev, source.ProcDir(), source.DevDir())) {
    ::ioctl(fd, TIOCNXCL);
    ::close(fd);
    return Refuse(ERROR_ACCESS_DENIED);
  }
  return std::shared_ptr<TtyDevice>(new TtyDevice(fd, settings));
}

TtyDevice::~TtyDevice() {
  {
    std::lock_guard<std::mutex> lock(Lines().lock);
    Lines().lines.erase(this);
  }
  ForgetLineAtKill(m_fd);
  RestoreOpenedSettings();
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

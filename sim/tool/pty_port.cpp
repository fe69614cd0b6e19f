/*
 * Opens a pseudo-terminal and keeps both ends, the slave raw at 57600 baud and the master
 * non-blocking; on any failure it closes what was opened and puts the reason in error.
 */
#include "pty_port.h"

#include <fcntl.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace qysim {

PtyPort::~PtyPort() { Close(); }

bool PtyPort::Open(std::string& error) {
  master_ = posix_openpt(O_RDWR | O_NOCTTY);
  if (master_ < 0) {
    error = std::string("posix_openpt: ") + std::strerror(errno);
    return false;
  }
  char path[128];
  if (grantpt(master_) != 0 || unlockpt(master_) != 0 || ptsname_r(master_, path, sizeof path) != 0) {
    error = std::string("pseudo-terminal slave: ") + std::strerror(errno);
    Close();
    return false;
  }
  slavePath_ = path;
  // O_NOCTTY stops the slave from becoming this process's controlling terminal.
  slave_ = open(path, O_RDWR | O_NOCTTY | O_CLOEXEC);
  termios settings{};
  if (slave_ < 0 || tcgetattr(slave_, &settings) != 0) {
    error = "open " + slavePath_ + ": " + std::strerror(errno);
    Close();
    return false;
  }
  cfmakeraw(&settings);
  cfsetispeed(&settings, B57600);
  cfsetospeed(&settings, B57600);
  int flags = fcntl(master_, F_GETFL);
  if (tcsetattr(slave_, TCSANOW, &settings) != 0 || flags < 0 ||
      fcntl(master_, F_SETFL, flags | O_NONBLOCK) != 0 || fcntl(master_, F_SETFD, FD_CLOEXEC) != 0) {
    error = "configure " + slavePath_ + ": " + std::strerror(errno);
    Close();
    return false;
  }
  return true;
}

void PtyPort::Close() {
  if (slave_ >= 0) close(slave_);
  if (master_ >= 0) close(master_);
  // Resetting to -1 lets Close run again, as the destructor does, without closing twice.
  slave_ = master_ = -1;
}

}  // namespace qysim

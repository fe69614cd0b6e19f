// Pseudo-terminal pair, foreign port holder and environment guard for tests.
#include "pty_pair.h"

#include <fcntl.h>
#include <linux/capability.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "qytest/child_process.h"
#include "qytest/wait_until.h"

namespace qytest {
namespace {

constexpr auto kPatience = std::chrono::seconds(5);

}  // namespace

PtyPair::PtyPair() {
  m_master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (m_master < 0 || grantpt(m_master) != 0 || unlockpt(m_master) != 0) return;
  char name[128] = {};
  if (ptsname_r(m_master, name, sizeof(name)) != 0) return;
  m_slaveName = name;
  fcntl(m_master, F_SETFL, fcntl(m_master, F_GETFL) | O_NONBLOCK);
  m_monitor = open(name, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
}

PtyPair::~PtyPair() {
  if (m_monitor >= 0) close(m_monitor);
  if (m_master >= 0) close(m_master);
}

bool PtyPair::DeviceWrite(std::string_view bytes) {
  const auto deadline = std::chrono::steady_clock::now() + kPatience;
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(m_master, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
    } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
      return false;
    } else if (std::chrono::steady_clock::now() > deadline) {
      return false;
    } else {
      pollfd p{m_master, POLLOUT, 0};
      poll(&p, 1, 10);
    }
  }
  return true;
}

std::string PtyPair::DeviceRead(size_t count) {
  const auto deadline = std::chrono::steady_clock::now() + kPatience;
  std::string bytes;
  while (bytes.size() < count && std::chrono::steady_clock::now() < deadline) {
    char chunk[4096];
    const size_t want = std::min(sizeof(chunk), count - bytes.size());
    const ssize_t n = read(m_master, chunk, want);
    if (n > 0) {
      bytes.append(chunk, static_cast<size_t>(n));
    } else {
      pollfd p{m_master, POLLIN, 0};
      poll(&p, 1, 10);
    }
  }
  return bytes;
}

std::string PtyPair::DeviceReadAvailable() {
  std::string bytes;
  char chunk[4096];
  ssize_t n;
  while ((n = read(m_master, chunk, sizeof(chunk))) > 0)
    bytes.append(chunk, static_cast<size_t>(n));
  return bytes;
}

size_t PtyPair::HostInputQueued() const {
  int queued = 0;
  if (ioctl(m_monitor, FIONREAD, &queued) != 0) return 0;
  return static_cast<size_t>(queued);
}

bool PtyPair::WaitForHostInput(size_t count) {
  // The queue tells no one when it grows: it is looked at every millisecond.
  return WaitUntil([&] { return HostInputQueued() >= count; }, kPatience, std::chrono::milliseconds(1));
}

termios PtyPair::SlaveSettings() const {
  termios t{};
  tcgetattr(m_monitor, &t);
  return t;
}

bool PtyPair::SetSlaveSettings(const termios& settings) {
  return tcsetattr(m_monitor, TCSANOW, &settings) == 0;
}

bool PtyPair::CanHangUp() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("CapEff:", 0) != 0) continue;
    const unsigned long long caps = std::strtoull(line.c_str() + 7, nullptr, 16);
    return (caps >> CAP_SYS_ADMIN) & 1;
  }
  return false;
}

bool PtyPair::HangUp() { return ioctl(m_monitor, TIOCVHANGUP) == 0; }

void PtyPair::CloseDevice() {
  if (m_master >= 0) close(m_master);
  m_master = -1;
}

ForeignHolder::ForeignHolder(const std::string& path) {
  ProcessSpec spec;
  spec.keepInputOpen = true;
  spec.body = [path](ChildChannel& channel) {
    const int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    channel.Send(fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) == 0 ? "y" : "n");
    char unused;
    (void)!read(STDIN_FILENO, &unused, 1);  // returns when the holder ends the input
    _exit(0);
  };
  m_child = std::make_unique<Process>(spec);
  m_holding = m_child->WaitForFirstLine(Process::Stream::kEvents, kPatience) == "y";
}

ForeignHolder::~ForeignHolder() {
  m_child->Send("", true);
  m_child->Wait(kPatience);
}

SessionLeader::SessionLeader(const std::string& path) {
  ProcessSpec spec;
  spec.keepInputOpen = true;
  spec.body = [path](ChildChannel& channel) {
    const int fd = setsid() < 0 ? -1 : open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    channel.Send(fd >= 0 && ioctl(fd, TIOCSCTTY, 0) == 0 ? "y" : "n");
    char unused;
    (void)!read(STDIN_FILENO, &unused, 1);  // returns when the leader ends the input
    _exit(0);
  };
  m_child = std::make_unique<Process>(spec);
  m_leading = m_child->WaitForFirstLine(Process::Stream::kEvents, kPatience) == "y";
}

SessionLeader::~SessionLeader() {
  m_child->Send("", true);
  m_child->Wait(kPatience);
}

ScopedEnv::ScopedEnv(const char* name, const char* value) : m_name(name) {
  if (const char* old = std::getenv(name)) {
    m_had = true;
    m_old = old;
  }
  if (value != nullptr) {
    setenv(name, value, 1);
  } else {
    unsetenv(name);
  }
}

ScopedEnv::~ScopedEnv() {
  if (m_had) {
    setenv(m_name.c_str(), m_old.c_str(), 1);
  } else {
    unsetenv(m_name.c_str());
  }
}

}  // namespace qytest

// The lines to give back from a signal handler: a fixed table of atomics, since a handler
// may take no lock and allocate nothing.
#include "lines_at_kill.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <iterator>

namespace qywin32 {
namespace {

constexpr int kEndSignals[] = {SIGHUP, SIGINT, SIGQUIT, SIGTERM};

constexpr int kFree = -1;
constexpr int kFilling = -2;  // taken, its settings not yet in place

struct Slot {
  std::atomic<int> fd{kFree};
  std::atomic<pid_t> owner{0};  // a child forked without exec holds its parent's lines too
  termios opened{};
};

// The updater holds one line at a time; a few more cover the tests' own.
Slot g_slots[16];

void OnEndSignal(int sig) {
  const int saved = errno;
  const pid_t self = ::getpid();
  for (Slot& slot : g_slots) {
    const int fd = slot.fd.load();
    if (fd >= 0 && slot.owner.load() == self) ::tcsetattr(fd, TCSANOW, &slot.opened);
  }
  errno = saved;
  // The handler is gone (SA_RESETHAND): the signal, blocked while it runs, then has its
  // default effect.
  ::raise(sig);
}

void InstallOnce() {
  static const bool installed = [] {
    for (int sig : kEndSignals) {
      struct sigaction current {};
      if (::sigaction(sig, nullptr, &current) != 0) continue;
      // A signal the process ignores, or handles itself, is left as it is.
      if ((current.sa_flags & SA_SIGINFO) || current.sa_handler != SIG_DFL) continue;
      struct sigaction handler {};
      handler.sa_handler = OnEndSignal;
      handler.sa_flags = SA_RESETHAND | SA_RESTART;
      sigfillset(&handler.sa_mask);
      ::sigaction(sig, &handler, nullptr);
    }
    return true;
  }();
  (void)installed;
}

}  // namespace

void GiveBackLineAtKill(int fd, const termios& opened) {
  InstallOnce();
  for (Slot& slot : g_slots) {
    int expected = kFree;
    if (!slot.fd.compare_exchange_strong(expected, kFilling)) continue;
    slot.opened = opened;
    slot.owner.store(::getpid());
    slot.fd.store(fd);
    return;
  }
}

void ForgetLineAtKill(int fd) {
  for (Slot& slot : g_slots) {
    int expected = fd;
    if (slot.fd.compare_exchange_strong(expected, kFree)) return;
  }
}

}  // namespace qywin32

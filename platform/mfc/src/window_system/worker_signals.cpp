#include <window_system/worker_signals.h>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <mutex>
#include <system_error>
#include <thread>

#include <window_system/dialog_input.h>
#include <window_system/window_system.h>

namespace qymfc::detail {

namespace {

// The handler only writes a byte into this pipe; a thread of its own reads it and hands
// the request to close to the dialog's thread.
std::atomic<int> g_interruptWrite{-1};

void OnInterrupt(int) {
  const int saved = errno;
  const char byte = 1;
  (void)!write(g_interruptWrite.load(std::memory_order_relaxed), &byte, 1);
  errno = saved;
}

// Lives for the whole process: its thread reads on while the process ends.
struct Shield {
  std::mutex lock;
  bool on = false;
  bool refusing = false;       // GuardToTheEnd was called: the guard stays to the end
  bool guarding = false;       // the workers' dispositions are in place
  bool watching = false;       // the interrupt pipe and its thread exist
  struct sigaction hangUp {};  // the process's own, put back when no worker runs
  struct sigaction interrupt {};
};

Shield& TheShield() {
  static Shield* shield = new Shield;
  return *shield;
}

void WatchInterrupts(int fd) {
  Shield& s = TheShield();
  for (;;) {
    char byte;
    const ssize_t n = read(fd, &byte, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    bool guarding, refusing;
    {
      std::lock_guard<std::mutex> guard(s.lock);
      guarding = s.guarding;
      refusing = s.refusing;
    }
    // The worker ended between the signal and now: the signal has its usual effect.
    if (!guarding) raise(SIGINT);
    // Refused even when no worker runs (a start that failed after its first change):
    // what is outside the process may already be half changed.
    else if (refusing) RefuseClose();
    else RequestClose();
  }
}

// Under the lock.
bool StartWatching(Shield& s) {
  if (s.watching) return true;
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return false;
  fcntl(fds[1], F_SETFL, O_NONBLOCK);  // a full pipe already holds a request
  try {
    std::thread(WatchInterrupts, fds[0]).detach();
  } catch (const std::system_error&) {
    close(fds[0]);
    close(fds[1]);
    return false;
  }
  g_interruptWrite.store(fds[1]);
  s.watching = true;
  return true;
}

bool IsIgnored(const struct sigaction& action) {
  return !(action.sa_flags & SA_SIGINFO) && action.sa_handler == SIG_IGN;
}

// Under the lock.
void Guard(Shield& s) {
  const bool wanted = s.refusing || WorkersAlive() > 0;
  if (!s.on || wanted == s.guarding) return;
  if (wanted) {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGHUP, &ignore, &s.hangUp);
    sigaction(SIGINT, nullptr, &s.interrupt);
    // An interrupt the process was started to ignore stays ignored; one that cannot be
    // turned into a request to close is dropped rather than left to end the work.
    if (!IsIgnored(s.interrupt)) {
      struct sigaction request = ignore;
      if (StartWatching(s)) {
        request.sa_handler = OnInterrupt;
        request.sa_flags = SA_RESTART;
      }
      sigaction(SIGINT, &request, nullptr);
    }
  } else {
    sigaction(SIGHUP, &s.hangUp, nullptr);
    sigaction(SIGINT, &s.interrupt, nullptr);
  }
  s.guarding = wanted;
}

}  // namespace

void ShieldWorkersFromSignals() {
  Shield& s = TheShield();
  std::lock_guard<std::mutex> guard(s.lock);
  signal(SIGPIPE, SIG_IGN);
  s.on = true;
}

void UpdateWorkerSignals() {
  Shield& s = TheShield();
  std::lock_guard<std::mutex> guard(s.lock);
  Guard(s);
}

void GuardToTheEnd() {
  Shield& s = TheShield();
  std::lock_guard<std::mutex> guard(s.lock);
  s.refusing = true;
  Guard(s);
}

}  // namespace qymfc::detail

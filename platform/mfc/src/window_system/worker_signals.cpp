#include <window_system/worker_signals.h>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <iterator>
#include <mutex>
#include <system_error>
#include <thread>

#include <window_system/dialog_input.h>
#include <window_system/window_system.h>

namespace qymfc::detail {

namespace {

// The ways of asking the process to end that can be refused.
constexpr int kEndRequests[] = {SIGINT, SIGQUIT, SIGTERM};
constexpr size_t kEndRequestCount = std::size(kEndRequests);

// The handler only writes the signal's number into this pipe; a thread of its own reads it
// and hands the request to close to the dialog's thread.
std::atomic<int> g_requestWrite{-1};

void OnEndRequest(int sig) {
  const int saved = errno;
  const unsigned char number = static_cast<unsigned char>(sig);
  (void)!write(g_requestWrite.load(std::memory_order_relaxed), &number, 1);
  errno = saved;
}

// Lives for the whole process: its thread reads on while the process ends.
struct Shield {
  std::mutex lock;
  bool on = false;
  bool refusing = false;       // GuardToTheEnd was called: the guard stays to the end
  bool guarding = false;       // the guard's dispositions are in place
  bool watching = false;       // the request pipe and its thread exist
  struct sigaction hangUp {};  // the process's own, put back when the guard goes
  struct sigaction own[kEndRequestCount] {};
};

Shield& TheShield() {
  static Shield* shield = new Shield;
  return *shield;
}

void WatchEndRequests(int fd) {
  Shield& s = TheShield();
  for (;;) {
    unsigned char number;
    const ssize_t n = read(fd, &number, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    bool guarding;
    {
      std::lock_guard<std::mutex> guard(s.lock);
      guarding = s.guarding;
    }
    // The guard went between the signal and now: the signal has the effect it has
    // without it (or comes back here, when the guard is back already).
    if (!guarding) raise(number);
    // The dialog's close box at the moment the dialog takes it: refused while a worker
    // runs, the dialog closed when none does.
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
    std::thread(WatchEndRequests, fds[0]).detach();
  } catch (const std::system_error&) {
    close(fds[0]);
    close(fds[1]);
    return false;
  }
  g_requestWrite.store(fds[1]);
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
    for (size_t i = 0; i < kEndRequestCount; ++i) {
      sigaction(kEndRequests[i], nullptr, &s.own[i]);
      // A signal the process was started to ignore stays ignored; one that cannot be
      // turned into a request to close is dropped rather than left to end the work.
      if (IsIgnored(s.own[i])) continue;
      struct sigaction request = ignore;
      if (StartWatching(s)) {
        request.sa_handler = OnEndRequest;
        request.sa_flags = SA_RESTART;
      }
      sigaction(kEndRequests[i], &request, nullptr);
    }
  } else {
    sigaction(SIGHUP, &s.hangUp, nullptr);
    for (size_t i = 0; i < kEndRequestCount; ++i) sigaction(kEndRequests[i], &s.own[i], nullptr);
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

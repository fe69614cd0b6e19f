#include "qytest/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>

extern char** environ;

namespace qytest {

namespace {

// Above the standard streams and descriptor 3, so that no end of ours is where a child's
// stream goes (a dup2 onto itself would keep close-on-exec).
constexpr int kLowestFd = 10;

void CloseFd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

int Lift(int fd) {
  if (fd < 0) return -1;
  const int lifted = ::fcntl(fd, F_DUPFD_CLOEXEC, kLowestFd);
  ::close(fd);
  return lifted;
}

bool MakePipe(int fds[2]) {
  int made[2];
  if (::pipe2(made, O_CLOEXEC) != 0) return false;
  fds[0] = Lift(made[0]);
  fds[1] = Lift(made[1]);
  return fds[0] >= 0 && fds[1] >= 0;
}

bool SetColumns(int terminal, unsigned short columns) {
  const winsize size{24, columns, 0, 0};
  return ::ioctl(terminal, TIOCSWINSZ, &size) == 0;
}

// The master side of a new pseudo-terminal, and its slave side opened without becoming
// anyone's controlling terminal; raw: nothing is added to what is written to the slave.
// columns 0 leaves the terminal without a size, as a new one is.
bool OpenTerminal(int& master, int& slave, std::string& slaveName, bool raw, unsigned short columns) {
  master = Lift(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
  char name[128];
  if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0 || ::ptsname_r(master, name, sizeof name) != 0)
    return false;
  slaveName = name;
  slave = Lift(::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC));
  if (slave < 0) return false;
  if (columns != 0 && !SetColumns(slave, columns)) return false;
  if (!raw) return true;
  termios settings{};
  if (::tcgetattr(slave, &settings) != 0) return false;
  ::cfmakeraw(&settings);
  return ::tcsetattr(slave, TCSANOW, &settings) == 0;
}

std::vector<std::string> Environment(const std::vector<std::pair<std::string, std::string>>& changes) {
  std::map<std::string, std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    const size_t eq = entry.find('=');
    if (eq != std::string::npos) env[entry.substr(0, eq)] = entry.substr(eq + 1);
  }
  for (const auto& [name, value] : changes) {
    if (value.empty()) env.erase(name);
    else env[name] = value;
  }
  std::vector<std::string> out;
  for (const auto& [name, value] : env) out.push_back(name + "=" + value);
  return out;
}

// Reads what is there as a reader that goes away after limit bytes in all; false when
// nothing more is there for now.
bool Take(int& fd, std::string& sink, size_t& taken, size_t limit) {
  if (fd < 0) return false;
  char chunk[4096];
  const ssize_t n = ::read(fd, chunk, sizeof chunk);
  if (n < 0 && errno == EINTR) return true;
  if (n < 0 && errno == EAGAIN) return false;
  if (n <= 0) {  // the end; a terminal whose slave side is closed says EIO
    CloseFd(fd);
    return false;
  }
  const size_t kept = std::min(static_cast<size_t>(n), limit - taken);
  sink.append(chunk, kept);
  taken += kept;
  if (taken == limit) CloseFd(fd);
  return fd >= 0;
}

void Drain(int& fd, std::string& sink, size_t& taken, size_t limit) {
  while (Take(fd, sink, taken, limit)) {
  }
}

int OpenPidFd(pid_t pid) {
#ifdef SYS_pidfd_open
  return Lift(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
#else
  (void)pid;
  return -1;
#endif
}

// In a forked child: the streams in place and the parent's ends gone. Only what the
// child may do between fork and its own work; errors leave the stream as it was.
void SetUpForkedChild(Terminal terminal, int in, int out, int err, std::initializer_list<int> parentEnds) {
  if (terminal == Terminal::kControlling) {
    // A session of its own that has no terminal yet takes the slave as its terminal.
    ::setsid();
    ::ioctl(err, TIOCSCTTY, 0);
    in = out = err;
  }
  ::dup2(in, STDIN_FILENO);
  ::dup2(out, STDOUT_FILENO);
  ::dup2(err, STDERR_FILENO);
  for (int fd : parentEnds)
    if (fd >= 0) ::close(fd);
}

}  // namespace

void ChildChannel::Send(const std::string& line) {
  static std::mutex sendLock;
  std::lock_guard<std::mutex> guard(sendLock);
  const std::string whole = line + "\n";
  const char* p = whole.data();
  size_t left = whole.size();
  while (left > 0) {
    const ssize_t n = ::write(fd_, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    p += n;
    left -= static_cast<size_t>(n);
  }
}

std::vector<std::string> ProcessResult::EventLines() const {
  std::vector<std::string> lines;
  std::istringstream text(events);
  for (std::string line; std::getline(text, line);) lines.push_back(line);
  return lines;
}

// The parent's ends of the child's streams.
struct Process::Descriptors {
  int in = -1, out = -1, err = -1, events = -1, pidfd = -1;
};

Process::Process(const ProcessSpec& spec) : forked_(static_cast<bool>(spec.body)) {
  const auto start = std::chrono::steady_clock::now();
  if (!forked_ && spec.argv.empty()) {
    result_.err = "nothing to run";
    done_ = true;
    return;
  }
  // The child's ends of its streams; for a terminal, err is the slave side.
  int in[2] = {-1, -1}, out[2] = {-1, -1}, err[2] = {-1, -1}, events[2] = {-1, -1};
  std::string terminalName;
  bool made = MakePipe(wake_);
  if (spec.terminal == Terminal::kControlling) {
    made = made && OpenTerminal(err[0], err[1], terminalName, false, spec.columns);
    in[1] = made ? Lift(::dup(err[0])) : -1;  // typed into the master side
    made = made && in[1] >= 0;
  } else {
    made = made && MakePipe(in) && MakePipe(out) &&
           (spec.terminal == Terminal::kRawErrorOnly ? OpenTerminal(err[0], err[1], terminalName, true, spec.columns)
                                                     : MakePipe(err));
  }
  terminalName_ = terminalName;
  if (spec.eventPipe || forked_) made = made && MakePipe(events);
  auto closeAll = [&] {
    for (int* p : {in, out, err, events}) CloseFd(p[0]), CloseFd(p[1]);
  };
  if (!made) {
    closeAll();
    result_.err = "cannot make the child's pipes";
    done_ = true;
    return;
  }

  std::vector<std::string> envText = Environment(spec.env);
  if (forked_) {
    std::fflush(stdout);
    std::fflush(stderr);
    pid_ = ::fork();
    if (pid_ == 0) {
      SetUpForkedChild(spec.terminal, in[0], out[1], err[1],
                       {in[0], in[1], out[0], out[1], err[0], err[1], events[0], wake_[0], wake_[1]});
      ::clearenv();
      for (std::string& entry : envText) ::putenv(entry.data());
      // Other threads may still send while the process ends: this frame, never left,
      // outlives them, and nothing is left on the heap for the leak checker at exit.
      ChildChannel channel(events[1]);
      spec.body(channel);
      std::exit(0);
    }
  } else {
    std::vector<char*> envp, argv;
    for (std::string& s : envText) envp.push_back(s.data());
    envp.push_back(nullptr);
    std::vector<std::string> args = spec.argv;
    for (std::string& s : args) argv.push_back(s.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (spec.terminal == Terminal::kControlling) {
      // Opened by the leader of a new session that has no terminal yet, without
      // O_NOCTTY: it becomes the session's controlling terminal.
      posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, terminalName.c_str(), O_RDWR, 0);
      posix_spawn_file_actions_adddup2(&actions, STDIN_FILENO, STDOUT_FILENO);
      posix_spawn_file_actions_adddup2(&actions, STDIN_FILENO, STDERR_FILENO);
    } else {
      posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
      posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
      posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
    }
    if (events[1] >= 0) posix_spawn_file_actions_adddup2(&actions, events[1], 3);
    // The child starts as a shell would start it: no blocked signals, default dispositions.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    for (int sig : {SIGPIPE, SIGINT, SIGQUIT, SIGTERM, SIGCHLD, SIGHUP}) sigaddset(&defaults, sig);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF |
                                              (spec.terminal == Terminal::kControlling ? POSIX_SPAWN_SETSID : 0));
    const int error = ::posix_spawnp(&pid_, argv[0], &actions, &attributes, argv.data(), envp.data());
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) {
      pid_ = -1;
      result_.err = "cannot start " + args[0] + ": " + std::strerror(error);
    }
  }
  // Only the child holds its ends now.
  CloseFd(in[0]);
  CloseFd(out[1]);
  CloseFd(err[1]);
  CloseFd(events[1]);
  if (pid_ <= 0) {
    pid_ = -1;
    if (result_.err.empty()) result_.err = "cannot fork";
    closeAll();
    done_ = true;
    return;
  }
  result_.started = true;
  pending_ = spec.input;
  closeInput_ = !spec.keepInputOpen;
  const Descriptors fds{in[1], out[0], err[0], events[0], OpenPidFd(pid_)};
  collector_ = std::thread(&Process::Collect, this, fds, spec.outLimit, spec.errLimit, start + spec.limit);
}

Process::~Process() {
  Kill();
  if (collector_.joinable()) collector_.join();
  CloseFd(wake_[0]);
  CloseFd(wake_[1]);
}

std::string& Process::Sink(Stream stream) {
  return stream == Stream::kOut ? result_.out : stream == Stream::kErr ? result_.err : result_.events;
}

void Process::Wake() {
  const char byte = 1;
  if (wake_[1] >= 0) (void)!::write(wake_[1], &byte, 1);
}

void Process::Collect(Descriptors fds, size_t outLimit, size_t errLimit,
                      std::chrono::steady_clock::time_point deadline) {
  // A child that stops reading its input must not take this process down with SIGPIPE.
  sigset_t pipeSignal;
  sigemptyset(&pipeSignal);
  sigaddset(&pipeSignal, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);

  for (int fd : {fds.in, fds.out, fds.err, fds.events, wake_[0], wake_[1]})
    if (fd >= 0) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
  if (outLimit == 0) CloseFd(fds.out);
  if (errLimit == 0) CloseFd(fds.err);
  std::string out, err, events, input;
  size_t outTaken = 0, errTaken = 0, eventsTaken = 0;
  const size_t noLimit = ProcessSpec::kNoLimit;
  bool closeInput = false, hangUp = false, killed = false, exited = false;
  // The child's end is looked for beside its pipes: a child of its own may keep them open.
  while (!exited) {
    {
      std::lock_guard<std::mutex> guard(lock_);
      input += pending_;
      pending_.clear();
      closeInput = closeInput_;
      hangUp = hangUp_ && !hungUp_;
    }
    if (hangUp) {  // every descriptor of the terminal's master side is here
      CloseFd(fds.in);
      CloseFd(fds.err);
      std::lock_guard<std::mutex> guard(lock_);
      hungUp_ = true;
      changed_.notify_all();
    }
    if (fds.in < 0) input.clear();
    if (input.empty() && closeInput) CloseFd(fds.in);

    const auto now = std::chrono::steady_clock::now();
    if (!killed && now >= deadline) {
      ::kill(pid_, SIGKILL);
      killed = true;
    }
    // Without a descriptor for the child's end, it is looked for every 50 ms.
    long long waitMs = killed ? 50 : std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count();
    if (fds.pidfd < 0) waitMs = std::min(waitMs, 50LL);
    pollfd polled[6] = {{fds.out, POLLIN, 0},
                        {fds.err, POLLIN, 0},
                        {fds.events, POLLIN, 0},
                        {input.empty() ? -1 : fds.in, POLLOUT, 0},
                        {fds.pidfd, POLLIN, 0},
                        {wake_[0], POLLIN, 0}};
    if (::poll(polled, 6, static_cast<int>(std::min<long long>(waitMs, INT_MAX))) > 0) {
      if (polled[0].revents) Take(fds.out, out, outTaken, outLimit);
      if (polled[1].revents) Take(fds.err, err, errTaken, errLimit);
      if (polled[2].revents) Take(fds.events, events, eventsTaken, noLimit);
      if (polled[3].revents) {
        const ssize_t n = ::write(fds.in, input.data(), input.size());
        if (n > 0) input.erase(0, static_cast<size_t>(n));
        if (n < 0 && errno != EAGAIN && errno != EINTR) {  // the child closed its input
          CloseFd(fds.in);
          input.clear();
        }
      }
      if (polled[5].revents) {
        char bytes[64];
        while (::read(wake_[0], bytes, sizeof bytes) > 0) {
        }
      }
    }
    siginfo_t info{};
    exited = ::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid_;
    if (out.empty() && err.empty() && events.empty()) continue;
    std::lock_guard<std::mutex> guard(lock_);
    result_.out += out;
    result_.err += err;
    result_.events += events;
    out.clear();
    err.clear();
    events.clear();
    changed_.notify_all();
  }
  // What the child wrote before it ended is still in the pipes.
  Drain(fds.out, out, outTaken, outLimit);
  Drain(fds.err, err, errTaken, errLimit);
  Drain(fds.events, events, eventsTaken, noLimit);
  for (int* fd : {&fds.in, &fds.out, &fds.err, &fds.events, &fds.pidfd}) CloseFd(*fd);
  timespec now{0, 0};
  sigtimedwait(&pipeSignal, nullptr, &now);  // a SIGPIPE left pending by an early close

  std::lock_guard<std::mutex> guard(lock_);
  result_.out += out;
  result_.err += err;
  result_.events += events;
  int status = 0;
  rusage usage{};
  ::wait4(pid_, &status, 0, &usage);  // reaped under the lock: Signal never reaches a reused pid
  if (WIFEXITED(status)) result_.exitCode = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result_.signal = WTERMSIG(status);
  result_.timedOut = result_.timedOut || killed;
  result_.userSeconds = static_cast<double>(usage.ru_utime.tv_sec) + usage.ru_utime.tv_usec / 1e6;
  result_.systemSeconds = static_cast<double>(usage.ru_stime.tv_sec) + usage.ru_stime.tv_usec / 1e6;
  // A sanitizer's report from a forked part of this program belongs in its own output.
  if (forked_ && result_.err.find("Sanitizer") != std::string::npos) std::fputs(result_.err.c_str(), stderr);
  done_ = true;
  changed_.notify_all();
}

bool Process::Started() {
  std::lock_guard<std::mutex> guard(lock_);
  return result_.started;
}

bool Process::Running() {
  std::lock_guard<std::mutex> guard(lock_);
  return !done_;
}

std::string Process::SoFar(Stream stream) {
  std::lock_guard<std::mutex> guard(lock_);
  return Sink(stream);
}

bool Process::WaitForText(Stream stream, const std::string& text, std::chrono::milliseconds limit) {
  std::unique_lock<std::mutex> guard(lock_);
  changed_.wait_for(guard, limit, [&] { return done_ || Sink(stream).find(text) != std::string::npos; });
  return Sink(stream).find(text) != std::string::npos;
}

std::string Process::WaitForFirstLine(Stream stream, std::chrono::milliseconds limit) {
  std::unique_lock<std::mutex> guard(lock_);
  changed_.wait_for(guard, limit, [&] { return done_ || Sink(stream).find('\n') != std::string::npos; });
  const std::string& text = Sink(stream);
  const size_t end = text.find('\n');
  return end == std::string::npos ? std::string() : text.substr(0, end);
}

void Process::Send(const std::string& text, bool lastInput) {
  {
    std::lock_guard<std::mutex> guard(lock_);
    pending_ += text;
    if (lastInput) closeInput_ = true;
  }
  Wake();
}

void Process::Signal(int sig) {
  std::lock_guard<std::mutex> guard(lock_);
  if (!done_ && pid_ > 0) ::kill(pid_, sig);
}

void Process::Kill() { Signal(SIGKILL); }

bool Process::Resize(unsigned short columns) {
  if (terminalName_.empty()) return false;
  // Through a slave side of its own, so that the master's descriptors stay the
  // collector's alone (a hang-up closes them all).
  int terminal = Lift(::open(terminalName_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC));
  const bool resized = terminal >= 0 && SetColumns(terminal, columns);
  CloseFd(terminal);
  return resized;
}

void Process::HangUp() {
  std::unique_lock<std::mutex> guard(lock_);
  hangUp_ = true;
  Wake();
  changed_.wait(guard, [this] { return hungUp_ || done_; });
}

bool Process::EndsWithin(std::chrono::milliseconds limit) {
  std::unique_lock<std::mutex> guard(lock_);
  return changed_.wait_for(guard, limit, [this] { return done_; });
}

ProcessResult Process::Wait(std::chrono::milliseconds limit) {
  {
    std::unique_lock<std::mutex> guard(lock_);
    if (!changed_.wait_for(guard, limit, [this] { return done_; })) {
      result_.timedOut = true;
      ::kill(pid_, SIGKILL);
    }
  }
  return Finish();
}

ProcessResult Process::Finish() {
  if (collector_.joinable()) collector_.join();
  std::lock_guard<std::mutex> guard(lock_);
  return result_;
}

ProcessResult RunProcess(const ProcessSpec& spec) { return Process(spec).Finish(); }

ProcessResult RunThisTest(const std::string& testName, std::vector<std::pair<std::string, std::string>> env,
                          std::chrono::milliseconds limit) {
  char self[4096] = {0};
  const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
  ProcessSpec spec;
  spec.argv = {n > 0 ? std::string(self, static_cast<size_t>(n)) : std::string("/proc/self/exe"),
               "--gtest_filter=" + testName, "--gtest_also_run_disabled_tests"};
  spec.env = std::move(env);
  spec.eventPipe = true;
  spec.limit = limit;
  return RunProcess(spec);
}

std::string FindOnPath(const std::string& program) {
  if (program.find('/') != std::string::npos) return ::access(program.c_str(), X_OK) == 0 ? program : "";
  const char* path = std::getenv("PATH");
  std::istringstream dirs(path ? path : "");
  for (std::string dir; std::getline(dirs, dir, ':');) {
    if (dir.empty()) continue;
    const std::string candidate = dir + "/" + program;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return "";
}

}  // namespace qytest

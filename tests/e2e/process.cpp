#include "process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>

extern char** environ;

namespace qye2e {

namespace {

void CloseFd(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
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

// Takes everything the pipe holds now.
void Drain(int fd, std::string& sink) {
  char chunk[4096];
  while (fd >= 0) {
    const ssize_t n = read(fd, chunk, sizeof chunk);
    if (n > 0) sink.append(chunk, static_cast<size_t>(n));
    else if (n == 0 || errno != EINTR) return;
  }
}

// Reads what is there; false at the end of the stream.
bool ReadSome(int fd, std::string& sink) {
  char chunk[4096];
  const ssize_t n = read(fd, chunk, sizeof chunk);
  if (n > 0) {
    sink.append(chunk, static_cast<size_t>(n));
    return true;
  }
  return n < 0 && (errno == EINTR || errno == EAGAIN);
}

// Reads what is there as a reader that goes away after limit bytes in all.
void Take(int& fd, std::string& sink, size_t& taken, size_t limit) {
  const size_t before = sink.size();
  if (!ReadSome(fd, sink)) CloseFd(fd);
  taken += sink.size() - before;
  if (taken < limit) return;
  sink.resize(sink.size() - (taken - limit));
  taken = limit;
  CloseFd(fd);
}

// The master side of a new pseudo-terminal, and the name of its slave side.
int OpenTerminal(std::string& slave) {
  const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  char name[128];
  if (master >= 0 && grantpt(master) == 0 && unlockpt(master) == 0 && ptsname_r(master, name, sizeof name) == 0) {
    slave = name;
    return master;
  }
  if (master >= 0) close(master);
  return -1;
}

}  // namespace

Process::Process(const ProcessSpec& spec) {
  std::vector<std::string> envText = Environment(spec.env);
  std::vector<char*> envp, argv;
  for (std::string& s : envText) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::vector<std::string> args = spec.argv;
  for (std::string& s : args) argv.push_back(s.data());
  argv.push_back(nullptr);
  if (args.empty()) return;

  // On a terminal: in[1] types into it and err[0] reads what it shows, both the master.
  int in[2] = {-1, -1}, out[2] = {-1, -1}, err[2] = {-1, -1};
  std::string terminal;
  if (spec.onTerminal) {
    err[0] = OpenTerminal(terminal);
    in[1] = err[0] >= 0 ? fcntl(err[0], F_DUPFD_CLOEXEC, 0) : -1;
    if (in[1] < 0) {
      CloseFd(err[0]);
      return;
    }
  } else if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) {
    for (int* p : {in, out, err}) CloseFd(p[0]), CloseFd(p[1]);
    return;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (spec.onTerminal) {
    // Opened by the leader of a new session that has no terminal yet, without O_NOCTTY:
    // it becomes the session's controlling terminal.
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, terminal.c_str(), O_RDWR, 0);
    posix_spawn_file_actions_adddup2(&actions, STDIN_FILENO, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, STDIN_FILENO, STDERR_FILENO);
  } else {
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
  }
  // The child starts as a shell would start it: no blocked signals, default dispositions.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none, defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  for (int sig : {SIGPIPE, SIGINT, SIGTERM, SIGCHLD}) sigaddset(&defaults, sig);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF |
                                            (spec.onTerminal ? POSIX_SPAWN_SETSID : 0));
  const int error = posix_spawnp(&pid_, argv[0], &actions, &attributes, argv.data(), envp.data());
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  CloseFd(in[0]);
  CloseFd(out[1]);
  CloseFd(err[1]);
  if (error != 0) {
    pid_ = -1;
    result_.err = "cannot start " + args[0] + ": " + std::strerror(error);
    done_ = true;
    CloseFd(in[1]);
    CloseFd(out[0]);
    CloseFd(err[0]);
    return;
  }
  result_.started = true;
  pending_ = spec.input;
  closeInput_ = !spec.keepInputOpen;
  collector_ = std::thread(&Process::Collect, this, in[1], out[0], err[0], spec.outLimit, spec.errLimit);
}

Process::~Process() {
  Signal(SIGKILL);
  if (collector_.joinable()) collector_.join();
}

void Process::Collect(int inputFd, int outFd, int errFd, size_t outLimit, size_t errLimit) {
  // A child that stops reading its input must not take this process down with SIGPIPE.
  sigset_t pipeSignal;
  sigemptyset(&pipeSignal);
  sigaddset(&pipeSignal, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);

  for (int fd : {inputFd, outFd, errFd})
    if (fd >= 0) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
  if (outLimit == 0) CloseFd(outFd);
  if (errLimit == 0) CloseFd(errFd);
  std::string out, err, input;
  size_t outTaken = 0, errTaken = 0;
  bool closeInput = false;
  bool hangUp = false;
  bool exited = false;
  // The child's end is looked for beside its pipes: a child of its own may keep them open.
  // New input is picked up at the next turn, within the poll's 50 ms.
  while (!exited) {
    {
      std::lock_guard<std::mutex> guard(lock_);
      input += pending_;
      pending_.clear();
      closeInput = closeInput_;
      hangUp = hangUp_ && !hungUp_;
    }
    if (hangUp) {  // every descriptor of the terminal's master side is here
      CloseFd(inputFd);
      CloseFd(errFd);
      std::lock_guard<std::mutex> guard(lock_);
      hungUp_ = true;
      ended_.notify_all();
    }
    if (inputFd < 0) input.clear();
    if (input.empty() && closeInput) CloseFd(inputFd);
    pollfd fds[3] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}, {input.empty() ? -1 : inputFd, POLLOUT, 0}};
    if (poll(fds, 3, 50) > 0) {
      if (fds[0].revents) Take(outFd, out, outTaken, outLimit);
      if (fds[1].revents) Take(errFd, err, errTaken, errLimit);
      if (fds[2].revents) {
        const ssize_t n = write(inputFd, input.data(), input.size());
        if (n > 0) input.erase(0, static_cast<size_t>(n));
        if (n < 0 && errno != EAGAIN && errno != EINTR) {  // the child closed its input
          CloseFd(inputFd);
          input.clear();
        }
      }
    }
    siginfo_t info{};
    exited = waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid_;
    std::lock_guard<std::mutex> guard(lock_);
    result_.out += out;
    result_.err += err;
    out.clear();
    err.clear();
  }
  // What the child wrote before it ended is still in the pipes.
  Drain(outFd, out);
  Drain(errFd, err);
  CloseFd(inputFd);
  CloseFd(outFd);
  CloseFd(errFd);
  timespec now{0, 0};
  sigtimedwait(&pipeSignal, nullptr, &now);  // a SIGPIPE left pending by an early close

  std::lock_guard<std::mutex> guard(lock_);
  result_.out += out;
  result_.err += err;
  if (result_.out.size() > outLimit) result_.out.resize(outLimit);
  if (result_.err.size() > errLimit) result_.err.resize(errLimit);
  int status = 0;
  waitpid(pid_, &status, 0);  // reaped under the lock: Signal never reaches a reused pid
  if (WIFEXITED(status)) result_.exitCode = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result_.signal = WTERMSIG(status);
  done_ = true;
  ended_.notify_all();
}

std::string Process::OutSoFar() {
  std::lock_guard<std::mutex> guard(lock_);
  return result_.out;
}

std::string Process::ErrSoFar() {
  std::lock_guard<std::mutex> guard(lock_);
  return result_.err;
}

bool Process::Running() {
  std::lock_guard<std::mutex> guard(lock_);
  return !done_;
}

void Process::Send(const std::string& text, bool lastInput) {
  std::lock_guard<std::mutex> guard(lock_);
  pending_ += text;
  if (lastInput) closeInput_ = true;
}

void Process::Signal(int sig) {
  std::lock_guard<std::mutex> guard(lock_);
  if (!done_ && pid_ > 0) kill(pid_, sig);
}

void Process::HangUp() {
  std::unique_lock<std::mutex> guard(lock_);
  hangUp_ = true;
  ended_.wait(guard, [this] { return hungUp_ || done_; });
}

ProcessResult Process::Wait(std::chrono::milliseconds limit) {
  {
    std::unique_lock<std::mutex> guard(lock_);
    if (!ended_.wait_for(guard, limit, [this] { return done_; })) {
      result_.timedOut = true;
      kill(pid_, SIGKILL);
    }
  }
  if (collector_.joinable()) collector_.join();
  std::lock_guard<std::mutex> guard(lock_);
  return result_;
}

ProcessResult RunProcess(const ProcessSpec& spec, std::chrono::milliseconds limit) {
  Process process(spec);
  return process.Wait(limit);
}

std::string WaitForFirstLine(Process& process, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    const std::string out = process.OutSoFar();
    const size_t end = out.find('\n');
    if (end != std::string::npos) return out.substr(0, end);
    if (!process.Running()) return "";
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return "";
}

bool OnPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::istringstream dirs(path ? path : "");
  for (std::string dir; std::getline(dirs, dir, ':');)
    if (!dir.empty() && access((dir + "/" + program).c_str(), X_OK) == 0) return true;
  return false;
}

}  // namespace qye2e

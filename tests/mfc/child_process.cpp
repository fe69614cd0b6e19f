#include "child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <termios.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <map>

extern char** environ;

namespace {

bool MakePipe(int fds[2]) { return pipe2(fds, O_CLOEXEC) == 0; }

// fds[0] the master side of a new pseudo-terminal, fds[1] its slave side in raw mode, so
// that nothing is added to what the child writes.
bool MakeTerminal(int fds[2]) {
  fds[0] = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  char name[128];
  if (fds[0] < 0 || grantpt(fds[0]) != 0 || unlockpt(fds[0]) != 0 || ptsname_r(fds[0], name, sizeof name) != 0)
    return false;
  fds[1] = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
  termios raw{};
  if (fds[1] < 0 || tcgetattr(fds[1], &raw) != 0) return false;
  cfmakeraw(&raw);
  return tcsetattr(fds[1], TCSANOW, &raw) == 0;
}

void CloseFd(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

}  // namespace

Child::Child(const ChildRun& run) {
  std::map<std::string, std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    const size_t eq = entry.find('=');
    if (eq != std::string::npos) env[entry.substr(0, eq)] = entry.substr(eq + 1);
  }
  for (const auto& [name, value] : run.env) {
    if (value.empty()) env.erase(name);
    else env[name] = value;
  }
  std::vector<std::string> envText;
  for (const auto& [name, value] : env) envText.push_back(name + "=" + value);
  std::vector<char*> envp, argv;
  for (std::string& s : envText) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::vector<std::string> args = run.argv;
  for (std::string& s : args) argv.push_back(s.data());
  argv.push_back(nullptr);

  int in[2] = {-1, -1}, out[2] = {-1, -1}, err[2] = {-1, -1}, events[2] = {-1, -1};
  if (!MakePipe(in) || !MakePipe(out) || !(run.errOnTerminal ? MakeTerminal(err) : MakePipe(err)) ||
      !MakePipe(events)) {
    result_.err = "cannot make pipes";
    done_ = true;
    for (int* fds : {in, out, err, events}) CloseFd(fds[0]), CloseFd(fds[1]);
    return;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err[1], 2);
  posix_spawn_file_actions_adddup2(&actions, events[1], 3);
  const int error = posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  CloseFd(in[0]);
  CloseFd(out[1]);
  CloseFd(err[1]);
  CloseFd(events[1]);
  if (error != 0) {
    pid_ = -1;
    result_.err = "cannot start " + args[0] + ": " + std::strerror(error);
    done_ = true;
    for (int fd : {in[1], out[0], err[0], events[0]}) close(fd);
    return;
  }
  collector_ = std::thread(&Child::Collect, this, in[1], out[0], err[0], events[0], run.input, run.timeoutSeconds);
}

Child::~Child() {
  Kill();
  if (collector_.joinable()) collector_.join();
}

void Child::Collect(int inputFd, int outFd, int errFd, int eventsFd, std::string input, int timeoutSeconds) {
  fcntl(inputFd, F_SETFL, O_NONBLOCK);
  size_t written = 0;
  if (input.empty()) CloseFd(inputFd);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
  int readers[] = {outFd, errFd, eventsFd};
  bool timedOut = false;
  while (readers[0] >= 0 || readers[1] >= 0 || readers[2] >= 0) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      timedOut = true;
      kill(pid_, SIGKILL);
      break;
    }
    pollfd fds[4] = {{readers[0], POLLIN, 0}, {readers[1], POLLIN, 0}, {readers[2], POLLIN, 0}, {inputFd, POLLOUT, 0}};
    if (poll(fds, 4, static_cast<int>(std::min<long long>(left.count(), 200))) < 0) continue;
    for (int i = 0; i < 3; ++i) {
      if (!fds[i].revents) continue;
      char chunk[4096];
      const ssize_t n = read(readers[i], chunk, sizeof chunk);
      if (n > 0) {
        std::lock_guard<std::mutex> guard(lock_);
        std::string* sinks[] = {&result_.out, &result_.err, &result_.events};
        sinks[i]->append(chunk, static_cast<size_t>(n));
      } else {
        CloseFd(readers[i]);
      }
    }
    if (inputFd >= 0 && fds[3].revents) {
      const ssize_t n = write(inputFd, input.data() + written, input.size() - written);
      if (n > 0) written += static_cast<size_t>(n);
      if (n < 0 || written == input.size()) CloseFd(inputFd);
    }
  }
  CloseFd(inputFd);
  for (int& fd : readers) CloseFd(fd);
  int status = 0;
  waitpid(pid_, &status, 0);
  std::lock_guard<std::mutex> guard(lock_);
  result_.timedOut = timedOut;
  if (WIFEXITED(status)) result_.exitCode = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result_.signal = WTERMSIG(status);
  done_ = true;
}

std::string Child::EventsSoFar() {
  std::lock_guard<std::mutex> guard(lock_);
  return result_.events;
}

bool Child::Running() {
  std::lock_guard<std::mutex> guard(lock_);
  return !done_;
}

void Child::Kill() {
  std::lock_guard<std::mutex> guard(lock_);
  if (!done_ && pid_ > 0) kill(pid_, SIGKILL);
}

ChildResult Child::Finish() {
  if (collector_.joinable()) collector_.join();
  std::lock_guard<std::mutex> guard(lock_);
  return result_;
}

ChildResult RunChild(const ChildRun& run) {
  Child child(run);
  return child.Finish();
}

ChildResult RunThisTest(const std::string& testName, std::vector<std::pair<std::string, std::string>> env) {
  ChildRun run;
  char self[4096] = {0};
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  run.argv = {n > 0 ? std::string(self, static_cast<size_t>(n)) : std::string("/proc/self/exe"),
              "--gtest_filter=" + testName, "--gtest_also_run_disabled_tests"};
  run.env = std::move(env);
  return RunChild(run);
}

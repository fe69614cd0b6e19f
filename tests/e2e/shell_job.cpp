#include "shell_job.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <utility>

namespace qye2e {

namespace {

// What an interactive shell sets back for its jobs: a job starts as any command does.
constexpr int kJobDefaults[] = {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGTSTP, SIGTTIN, SIGTTOU, SIGPIPE, SIGCHLD};

[[noreturn]] void RunShell(const std::vector<std::string>& command, qytest::ChildChannel& channel) {
  std::vector<char*> argv;
  for (const std::string& arg : command) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  // The shell outlives its terminal; it hands the terminal to the job without being stopped.
  signal(SIGHUP, SIG_IGN);
  signal(SIGTTOU, SIG_IGN);
  sigset_t none;
  sigemptyset(&none);
  int go[2];
  if (pipe(go) != 0) _exit(127);
  const pid_t job = fork();
  if (job < 0) _exit(127);
  if (job == 0) {
    setpgid(0, 0);
    for (int sig : kJobDefaults) signal(sig, SIG_DFL);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    // Only once the terminal is the job's: a read before would stop it.
    close(go[1]);
    char byte;
    while (read(go[0], &byte, 1) < 0 && errno == EINTR) {
    }
    close(go[0]);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  setpgid(job, job);
  tcsetpgrp(STDIN_FILENO, job);
  close(go[0]);
  close(go[1]);
  channel.Send(std::to_string(job));
  int status = 0;
  while (waitpid(job, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFSIGNALED(status)) {
    signal(WTERMSIG(status), SIG_DFL);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    kill(getpid(), WTERMSIG(status));
  }
  _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 127);
}

}  // namespace

std::function<void(qytest::ChildChannel&)> ShellJob(std::vector<std::string> argv) {
  return [argv = std::move(argv)](qytest::ChildChannel& channel) { RunShell(argv, channel); };
}

bool IsStopped(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return false;
  // The state follows the name, which is in parentheses and may hold any character.
  const size_t close = line.rfind(')');
  return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'T';
}

}  // namespace qye2e

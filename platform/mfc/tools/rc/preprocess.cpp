#include "preprocess.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

extern char** environ;

namespace qyrc {

namespace {

class Fd {
 public:
  Fd() = default;
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { Close(); }
  void Close() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }
  int& Get() { return fd_; }

 private:
  int fd_ = -1;
};

std::vector<std::string> CommandLine(const PreprocessRequest& request) {
  // -undef: a host's own macros (linux, unix) would otherwise turn words of a script
  // into numbers. -nostdinc: a script reads only the headers it is given.
  std::vector<std::string> args = {request.compiler, "-E", "-x", "c", "-undef", "-nostdinc", "-DRC_INVOKED"};
  for (const std::string& dir : request.includeDirs) args.push_back("-I" + dir);
  for (const std::string& define : request.defines) args.push_back("-D" + define);
  args.push_back(request.script);
  return args;
}

}  // namespace

bool Preprocess(const PreprocessRequest& request, std::string& output, std::string& error) {
  const std::string failed = request.script + ": error: the preprocessor " + request.compiler;
  std::vector<std::string> args = CommandLine(request);
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);

  Fd readEnd, writeEnd;
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) {
    error = failed + ": pipe: " + std::strerror(errno);
    return false;
  }
  readEnd.Get() = ends[0];
  writeEnd.Get() = ends[1];

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, writeEnd.Get(), STDOUT_FILENO);
  pid_t pid = -1;
  const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  writeEnd.Close();
  if (spawned != 0) {
    error = failed + " cannot be run: " + std::strerror(spawned);
    return false;
  }

  output.clear();
  int readError = 0;
  char buffer[65536];
  for (;;) {
    const ssize_t got = read(readEnd.Get(), buffer, sizeof buffer);
    if (got > 0) output.append(buffer, static_cast<size_t>(got));
    else if (got == 0) break;
    else if (errno != EINTR) {
      readError = errno;
      break;
    }
  }
  readEnd.Close();  // a compiler still writing gets a broken pipe instead of hanging
  int status = 0;
  pid_t waited;
  while ((waited = waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
  }
  // Without the compiler's status (SIGCHLD ignored by whoever started us) its output
  // cannot be trusted whole.
  if (waited < 0) {
    error = failed + ": waitpid: " + std::strerror(errno);
    return false;
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    error = failed + (WIFEXITED(status) ? " exited with " + std::to_string(WEXITSTATUS(status))
                                        : std::string(" was killed by a signal"));
    return false;
  }
  if (readError != 0) {
    error = failed + ": read: " + std::strerror(readError);
    return false;
  }
  return true;
}

}  // namespace qyrc

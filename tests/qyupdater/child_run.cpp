#include "child_run.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <mutex>
#include <sstream>
#include <vector>

#include "QyUpdaterDlg.h"

namespace qytest {
namespace {

std::mutex g_sendLock;

class ChildApp : public CWinApp {
 public:
  ChildApp() : CWinApp("QyUpdater") {}
};

bool ReadAll(int fd, std::string& text, std::chrono::seconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  char buffer[65536];
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd p{fd, POLLIN, 0};
    const int r = ::poll(&p, 1, static_cast<int>(left.count()));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return true;
    text.append(buffer, static_cast<size_t>(n));
  }
}

std::string TakeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::string text(std::istreambuf_iterator<char>(in), {});
  std::remove(path.c_str());
  return text;
}

void Redirect(int target, const std::string& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (fd >= 0) {
    ::dup2(fd, target);
    ::close(fd);
  }
}

}  // namespace

void ChildChannel::Send(const std::string& line) {
  std::lock_guard<std::mutex> guard(g_sendLock);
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

ChildRun RunInChild(const std::function<void(ChildChannel&)>& body, std::chrono::seconds limit) {
  ChildRun run;
  char dir[] = "/tmp/qy-child-XXXXXX";
  int fds[2];
  if (!::mkdtemp(dir) || ::pipe(fds) != 0) return run;
  const std::string stdoutPath = std::string(dir) + "/stdout.txt";
  const std::string stderrPath = std::string(dir) + "/stderr.txt";

  std::fflush(stdout);
  std::fflush(stderr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    Redirect(STDOUT_FILENO, stdoutPath);
    Redirect(STDERR_FILENO, stderrPath);
    // Leaked on purpose: the updater may end the process while the body still runs.
    auto* channel = new ChildChannel(fds[1]);
    body(*channel);
    std::exit(0);
  }
  ::close(fds[1]);

  std::string text;
  run.finished = ReadAll(fds[0], text, limit);
  if (!run.finished) ::kill(pid, SIGKILL);
  ::close(fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  run.stdoutText = TakeFile(stdoutPath);
  run.stderrText = TakeFile(stderrPath);
  ::rmdir(dir);
  // A sanitizer's report from the child belongs in the test's own output.
  if (run.stderrText.find("Sanitizer") != std::string::npos) std::fputs(run.stderrText.c_str(), stderr);

  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) run.lines.push_back(line);
  return run;
}

void MakeUpdaterApp(const std::string& commandLine) {
  auto* app = new ChildApp;
  static std::string line;
  line = commandLine;
  app->m_lpCmdLine = line.data();
}

void RunUpdaterApplication(qymfc::test::Script script, const std::string& commandLine) {
  qymfc::UseTestFrontEnd(std::move(script));
  std::string program = "QyUpdater", line = commandLine;
  std::vector<char*> argv = {program.data()};
  if (!line.empty()) argv.push_back(line.data());
  argv.push_back(nullptr);
  std::exit(qymfc::detail::RunApplication(static_cast<int>(argv.size()) - 1, argv.data()));
}

void RunUpdaterDialog(qymfc::test::Script script, CQyUpdaterDlg* dialog) {
  qymfc::UseTestFrontEnd(std::move(script));
  AfxGetApp()->m_pMainWnd = dialog;
  dialog->DoModal();
  std::exit(kDialogReturned);
}

}  // namespace qytest

#include "update_runner.h"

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
#include <memory>
#include <mutex>
#include <sstream>

#include "QyUpdaterDlg.h"
#include "qyfake/virtual_clock.h"
#include "qymfc/test_front_end.h"
#include "qysim/report.h"

namespace qyrandom {
namespace {

constexpr const char* kPortName = "COM3";

// What the child holds; left to the end of the process on purpose, since the updater ends
// the process from inside the dialog.
struct Child {
  int fd = -1;
  std::mutex writeLock;
  std::unique_ptr<FaultyLine> line;
  std::unique_ptr<qyfake::FakePort> port;

  void Send(const std::string& text) {
    std::lock_guard<std::mutex> guard(writeLock);
    const std::string whole = text + "\n";
    const char* p = whole.data();
    size_t left = whole.size();
    while (left > 0) {
      const ssize_t n = ::write(fd, p, left);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return;
      p += n;
      left -= static_cast<size_t>(n);
    }
  }
};

Child* g_child = nullptr;

std::string Hex(const uint8_t* bytes, size_t size) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text;
  for (size_t i = 0; i < size; ++i) {
    text += kDigits[bytes[i] >> 4];
    text += kDigits[bytes[i] & 0x0F];
  }
  return text;
}

void ReportAtExit() {
  Child& c = *g_child;
  c.Send("H " + qysim::EscapeBytes(c.port->Written()));
  const std::vector<uint8_t> flash = c.line->Flash();
  for (size_t at = 0; at + qysim::kPageSize <= flash.size(); at += qysim::kPageSize) {
    bool blank = true;
    for (size_t i = at; i < at + qysim::kPageSize && blank; ++i) blank = flash[i] == 0xFF;
    if (!blank) c.Send("P " + std::to_string(at) + " " + Hex(flash.data() + at, qysim::kPageSize));
  }
  std::istringstream report(qysim::FormatReport(c.line->Record(), "end"));
  for (std::string text; std::getline(report, text);) c.Send("D " + text);
  c.Send("S " + std::to_string(c.line->FaultsStruck()));
}

class RunnerApp : public CWinApp {
 public:
  RunnerApp() : CWinApp("QyUpdater") {}
};

[[noreturn]] void RunChild(const FaultyUpdate& update, int fd, const std::string& firmwarePath,
                           const std::string& stderrPath) {
  g_child = new Child;
  Child& c = *g_child;
  c.fd = fd;

  const int null = ::open("/dev/null", O_WRONLY);
  if (null >= 0) ::dup2(null, STDOUT_FILENO);  // the updater's traces
  // Kept for the parent: a sanitizer's report ends the child with the code of a failed update.
  const int err = ::open(stderrPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (err >= 0) ::dup2(err, STDERR_FILENO);
  ::setenv("QY_SERIAL_PORTS", kPortName, 1);

  new qyfake::VirtualClock;
  c.line = std::make_unique<FaultyLine>(update.device, update.lineFaults, update.garbles);
  c.port = std::make_unique<qyfake::FakePort>(c.line.get());
  qyfake::RegisterFakePort(kPortName, *c.port);

  auto* app = new RunnerApp;
  static std::string commandLine;
  commandLine = firmwarePath;
  app->m_lpCmdLine = commandLine.data();

  qymfc::test::Script script;
  script.boxAnswers = {IDYES};  // the start question; every later box is OK
  script.listener = [](const qymfc::test::Event& e) {
    if (e.kind == qymfc::test::EventKind::kMessageBox) g_child->Send("B " + qysim::EscapeBytes(e.text));
  };
  qymfc::UseTestFrontEnd(script);
  std::atexit(ReportAtExit);

  auto* dialog = new CQyUpdaterDlg;
  app->m_pMainWnd = dialog;
  dialog->DoModal();
  std::exit(kDialogReturned);
}

bool ReadAll(int fd, std::string& text, std::chrono::seconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  char buffer[65536];
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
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

uint8_t HexByte(const std::string& text, size_t at) {
  return static_cast<uint8_t>(std::stoul(text.substr(at, 2), nullptr, 16));
}

}  // namespace

UpdateOutcome RunFaultyUpdate(const FaultyUpdate& update, std::chrono::seconds limit) {
  UpdateOutcome o;
  char dir[] = "/tmp/qy-random-XXXXXX";
  if (!::mkdtemp(dir)) return o;
  const std::string firmwarePath = std::string(dir) + "/fw_730418.txt";
  const std::string stderrPath = std::string(dir) + "/stderr.txt";
  std::ofstream(firmwarePath, std::ios::binary) << update.firmwareText;

  int fds[2];
  if (::pipe(fds) != 0) return o;
  std::fflush(stdout);
  std::fflush(stderr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    RunChild(update, fds[1], firmwarePath, stderrPath);
  }
  ::close(fds[1]);

  std::string text;
  o.finished = ReadAll(fds[0], text, limit);
  if (!o.finished) ::kill(pid, SIGKILL);
  ::close(fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  o.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  {
    std::ifstream err(stderrPath, std::ios::binary);
    o.stderrText.assign(std::istreambuf_iterator<char>(err), {});
  }
  std::remove(firmwarePath.c_str());
  std::remove(stderrPath.c_str());
  ::rmdir(dir);

  o.flash.assign(qysim::kFlashSize, 0xFF);
  std::string report;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    if (line.size() < 2) continue;
    const std::string rest = line.substr(2);
    switch (line[0]) {
      case 'B': {
        std::string box;
        qysim::UnescapeBytes(rest, box);
        o.boxes.push_back(box);
        break;
      }
      case 'H': qysim::UnescapeBytes(rest, o.hostStream); break;
      case 'P': {
        const size_t space = rest.find(' ');
        const size_t at = std::stoul(rest.substr(0, space));
        for (size_t i = 0; i < qysim::kPageSize && at + i < o.flash.size(); ++i) o.flash[at + i] = HexByte(rest, space + 1 + 2 * i);
        break;
      }
      case 'D': report += rest + "\n"; break;
      case 'S': o.faultsStruck = std::stoi(rest); break;
      default: break;
    }
  }
  std::string reason;
  o.recordComplete = qysim::ParseReport(report, o.record, reason);
  return o;
}

}  // namespace qyrandom

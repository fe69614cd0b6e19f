#include "update_harness.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>

#include "QyUpdaterDlg.h"
#include "qyfake/virtual_clock.h"
#include "qysim/fake_device.h"
#include "qysim/report.h"

namespace qytest {
namespace {

using qymfc::test::Event;
using qymfc::test::EventKind;

// Lets a port refuse to open again once it has been opened a given number of times.
class RefusingPeer : public qyfake::FakePeer {
 public:
  RefusingPeer(qyfake::FakePeer* inner, int allowedOpens) : inner_(inner), allowedOpens_(allowedOpens) {}
  void OnHostWrite(qyfake::FakePort& port, uint64_t atMs, std::string_view bytes) override {
    if (port.OpenCount() >= allowedOpens_) port.SetRefuseOpen(true);
    if (inner_) inner_->OnHostWrite(port, atMs, bytes);
  }

 private:
  qyfake::FakePeer* inner_;
  int allowedOpens_;
};

// What the child holds; leaked on purpose, since the process ends from inside the dialog.
struct Child {
  int fd = -1;
  std::mutex writeLock;
  std::vector<std::unique_ptr<qyfake::FakePort>> ports;
  std::vector<std::unique_ptr<qysim::FakeDevice>> devices;  // nullptr where none
  std::vector<std::unique_ptr<RefusingPeer>> refusers;
  CQyUpdaterDlg* dialog = nullptr;

  void Line(const std::string& line) {
    std::lock_guard<std::mutex> guard(writeLock);
    std::string text = line + "\n";
    const char* p = text.data();
    size_t left = text.size();
    while (left > 0) {
      ssize_t n = ::write(fd, p, left);
      if (n < 0) return;
      p += n;
      left -= static_cast<size_t>(n);
    }
  }
};

Child* g_child = nullptr;

void ReportAtExit() {
  Child& c = *g_child;
  for (size_t i = 0; i < c.ports.size(); ++i) {
    for (const qyfake::WriteRecord& w : c.ports[i]->Writes())
      c.Line("W" + std::to_string(i) + " " + std::to_string(w.atMs) + " " + qysim::EscapeBytes(w.bytes));
    if (c.devices[i]) {
      std::istringstream report(qysim::FormatReport(c.devices[i]->Record(), "end"));
      for (std::string line; std::getline(report, line);) c.Line("D" + std::to_string(i) + " " + line);
    }
  }
  if (c.dialog) {
    c.Line("F " + std::to_string(c.dialog->m_bFileHasNumber) + " " + std::to_string(c.dialog->m_bDeviceHasNumber) +
           " " + std::to_string(c.dialog->m_bFirmwareMatch) + " " + std::to_string(c.dialog->m_bAutoStart));
  }
  fflush(stdout);
}

class HarnessApp : public CWinApp {
 public:
  HarnessApp() : CWinApp("QyUpdater") {}
};

std::string ExpandDir(std::string text, const std::string& dir) {
  for (size_t at; (at = text.find("$DIR")) != std::string::npos;) text.replace(at, 4, dir);
  return text;
}

// Puts the image's pages into the device through the dialog's own serial link, and
// reads the acknowledgements away, so that the read-back finds what the image holds.
void Preload(CQyUpdaterDlg& dlg) {
  std::string reply;
  dlg.SendCommand("*ERF", " ", 1);
  dlg.ReadReply(reply, 2000);
  std::string page;
  dlg.m_prgFile.SetMode(3);
  for (int address = 0; address < 148480; address += 256) {
    if (dlg.m_prgFile.IsBlank(address, 256)) continue;
    char arg[8];
    std::snprintf(arg, sizeof arg, "%.6X", static_cast<unsigned>(address));
    dlg.SendCommand("*ADD", arg, 1);
    dlg.ReadReply(reply, 200);
    dlg.m_prgFile.GetPage(page, address);
    dlg.SendCommand("*FLA", "", 2);
    dlg.WriteString(page);
    dlg.ReadReply(reply, 500);
  }
}

[[noreturn]] void RunChild(const Scenario& s, int fd, const std::string& dir, const std::string& firmwarePath,
                           const std::string& stdoutPath) {
  g_child = new Child;
  Child& c = *g_child;
  c.fd = fd;

  int out = ::open(stdoutPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (out >= 0) ::dup2(out, STDOUT_FILENO);

  std::string list;
  for (const PortSetup& p : s.ports) list += (list.empty() ? "" : ";") + p.name;
  ::setenv("QY_SERIAL_PORTS", list.c_str(), 1);

  new qyfake::VirtualClock;
  for (const PortSetup& p : s.ports) {
    auto device = p.device ? std::make_unique<qysim::FakeDevice>(*p.device) : nullptr;
    auto port = std::make_unique<qyfake::FakePort>(device.get());
    if (p.refuseAfterOpens >= 0) {
      c.refusers.push_back(std::make_unique<RefusingPeer>(device.get(), p.refuseAfterOpens));
      port->SetPeer(c.refusers.back().get());
    }
    port->SetRefuseOpen(p.refuseOpen);
    qyfake::RegisterFakePort(p.name, *port);
    c.ports.push_back(std::move(port));
    c.devices.push_back(std::move(device));
  }

  auto* app = new HarnessApp;
  static std::string commandLine;
  commandLine = !s.commandLine.empty() ? ExpandDir(s.commandLine, dir) : (s.onCommandLine ? firmwarePath : "");
  if (s.startValidate) commandLine.clear();
  app->m_lpCmdLine = commandLine.data();

  qymfc::test::Script script = s.script;
  for (auto& answer : script.fileAnswers)
    if (answer) answer = ExpandDir(*answer, dir);
  script.listener = [](const Event& e) { g_child->Line("E " + qymfc::test::FormatEvent(e)); };
  c.dialog = new CQyUpdaterDlg;
  if (s.startValidate) {
    const std::string first = s.ports.empty() ? "" : s.ports.front().name;
    const bool preload = s.preload;
    script.inputs.push_front(qymfc::test::Input::Call([first, preload, firmwarePath] {
      g_child->dialog->SetFirmwareFile(CString(firmwarePath.c_str()));
      g_child->dialog->Open(first, 57600);
      if (preload) Preload(*g_child->dialog);
      AfxBeginThread(CQyUpdaterDlg::ValidateThreadProc, g_child->dialog);
    }));
  }
  qymfc::UseTestFrontEnd(script);
  std::atexit(ReportAtExit);

  app->m_pMainWnd = c.dialog;
  c.dialog->DoModal();
  std::exit(kDialogReturned);
}

bool ReadAll(int fd, std::string& text, std::chrono::seconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  char buffer[65536];
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd p{fd, POLLIN, 0};
    int r = ::poll(&p, 1, static_cast<int>(left.count()));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return true;
    text.append(buffer, static_cast<size_t>(n));
  }
}

}  // namespace

std::vector<Event> Outcome::Of(EventKind kind) const {
  std::vector<Event> out;
  for (const Event& e : events)
    if (e.kind == kind) out.push_back(e);
  return out;
}

std::vector<std::string> Outcome::BoxTexts() const {
  std::vector<std::string> out;
  for (const Event& e : Of(EventKind::kMessageBox)) out.push_back(e.text);
  return out;
}

bool Outcome::Committed() const {
  for (const qysim::DeviceRecord& d : devices)
    if (d.commits > 0) return true;
  return false;
}

Outcome RunScenario(const Scenario& s) {
  char dir[] = "/tmp/qyupdater-test-XXXXXX";
  if (!::mkdtemp(dir)) return {};
  const std::string firmwarePath = std::string(dir) + "/" + s.fileName;
  const std::string stdoutPath = std::string(dir) + "/stdout.txt";
  std::ofstream(firmwarePath, std::ios::binary) << s.firmwareText;
  for (const auto& [name, text] : s.extraFiles) std::ofstream(std::string(dir) + "/" + name, std::ios::binary) << text;

  int fds[2];
  if (::pipe(fds) != 0) return {};
  fflush(stdout);
  fflush(stderr);
  pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    RunChild(s, fds[1], dir, firmwarePath, stdoutPath);
  }
  ::close(fds[1]);

  Outcome o;
  std::string text;
  if (!ReadAll(fds[0], text, std::chrono::seconds(120))) ::kill(pid, SIGKILL);
  ::close(fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  o.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);

  o.devices.resize(s.ports.size());
  o.writes.resize(s.ports.size());
  std::map<size_t, std::string> reports;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("E ", 0) == 0) {
      Event e;
      if (qymfc::test::ParseEvent(line.substr(2), e)) o.events.push_back(e);
    } else if (line[0] == 'W') {
      size_t idx = std::stoul(line.substr(1));
      size_t sp1 = line.find(' '), sp2 = line.find(' ', sp1 + 1);
      qyfake::WriteRecord w{std::stoull(line.substr(sp1 + 1, sp2 - sp1 - 1)), ""};
      qysim::UnescapeBytes(line.substr(sp2 + 1), w.bytes);
      o.writes[idx].push_back(w);
    } else if (line[0] == 'D') {
      size_t idx = std::stoul(line.substr(1));
      reports[idx] += line.substr(line.find(' ') + 1) + "\n";
    } else if (line.rfind("F ", 0) == 0) {
      std::istringstream f(line.substr(2));
      f >> o.fileHasNumber >> o.deviceHasNumber >> o.firmwareMatch >> o.autoStart;
    }
  }
  for (auto& [idx, report] : reports) {
    std::string reason;
    qysim::ParseReport(report, o.devices[idx], reason);
  }
  std::ifstream out(stdoutPath, std::ios::binary);
  o.stdoutText.assign(std::istreambuf_iterator<char>(out), {});
  std::remove(stdoutPath.c_str());
  std::remove(firmwarePath.c_str());
  for (const auto& [name, text] : s.extraFiles) std::remove((std::string(dir) + "/" + name).c_str());
  ::rmdir(dir);
  return o;
}

std::string PagePattern(int seed) {
  std::string page(256, '\0');
  for (int i = 0; i < 256; ++i) page[i] = static_cast<char>((i * 7 + seed * 31) & 0xFF);
  return page;
}

std::string FirmwareText(const std::vector<std::pair<int, std::string>>& pages) {
  std::string text;
  char buf[16];
  for (const auto& [address, data] : pages) {
    std::snprintf(buf, sizeof buf, "@%04X\n", address);
    text += buf;
    for (size_t i = 0; i < data.size(); ++i) {
      std::snprintf(buf, sizeof buf, "%02X", static_cast<unsigned char>(data[i]));
      text += buf;
      text += (i % 16 == 15 || i + 1 == data.size()) ? "\n" : " ";
    }
  }
  return text + "q\n";
}

}  // namespace qytest

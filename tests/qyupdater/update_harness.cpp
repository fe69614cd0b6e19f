#include "update_harness.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <sstream>

#include "QyUpdaterDlg.h"
#include "child_run.h"
#include "qyfake/virtual_clock.h"
#include "qysim/fake_device.h"
#include "qysim/report.h"
#include "qytest/temp_folder.h"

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

// Fails the one write that follows the first `bytesBefore` bytes written to the port.
class FailingWritePeer : public qyfake::FakePeer {
 public:
  FailingWritePeer(qyfake::FakePeer* inner, int bytesBefore) : inner_(inner), bytesBefore_(bytesBefore) {}
  void OnHostWrite(qyfake::FakePort& port, uint64_t atMs, std::string_view bytes) override {
    const int before = written_;
    written_ += static_cast<int>(bytes.size());
    if (before < bytesBefore_ && written_ >= bytesBefore_) port.FailNextWrites(1);
    if (inner_) inner_->OnHostWrite(port, atMs, bytes);
  }

 private:
  qyfake::FakePeer* inner_;
  int bytesBefore_;
  int written_ = 0;
};

// What the child holds; leaked on purpose, since the process ends from inside the dialog.
struct Child {
  ChildChannel* channel = nullptr;
  std::vector<std::unique_ptr<qyfake::FakePort>> ports;
  std::vector<std::unique_ptr<qysim::FakeDevice>> devices;  // nullptr where none
  std::vector<std::unique_ptr<qyfake::FakePeer>> wrappers;  // around the devices, by PortSetup
  CQyUpdaterDlg* dialog = nullptr;

  void Line(const std::string& line) { channel->Send(line); }
};

Child* g_child = nullptr;

void ReportAtExit() {
  Child& c = *g_child;
  for (size_t i = 0; i < c.ports.size(); ++i) {
    // "W<port> <ms> <bytes>" and "D<port> <report line>"; built by appending, as the
    // release build's -Wrestrict misreads a text put in front of a temporary string.
    const std::string port = std::to_string(i) + ' ';
    for (const qyfake::WriteRecord& w : c.ports[i]->Writes()) {
      std::string line = "W";
      line += port;
      line += std::to_string(w.atMs);
      line += ' ';
      line += qysim::EscapeBytes(w.bytes);
      c.Line(line);
    }
    if (c.devices[i]) {
      std::istringstream report(qysim::FormatReport(c.devices[i]->Record(), "end"));
      for (std::string text; std::getline(report, text);) {
        std::string line = "D";
        line += port;
        line += text;
        c.Line(line);
      }
    }
  }
  if (c.dialog) {
    c.Line("F " + std::to_string(c.dialog->m_bFileHasNumber) + " " + std::to_string(c.dialog->m_bDeviceHasNumber) +
           " " + std::to_string(c.dialog->m_bFirmwareMatch) + " " + std::to_string(c.dialog->m_bAutoStart) + " " +
           std::to_string(c.dialog->m_bWorkerStarted) + " " + c.dialog->m_strCrc.GetString());
  }
  fflush(stdout);
}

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

[[noreturn]] void RunChild(const Scenario& s, ChildChannel& channel, const std::string& dir,
                           const std::string& firmwarePath) {
  g_child = new Child;
  Child& c = *g_child;
  c.channel = &channel;

  std::string list;
  for (const PortSetup& p : s.ports) list += (list.empty() ? "" : ";") + p.name;
  ::setenv("QY_SERIAL_PORTS", list.c_str(), 1);

  new qyfake::VirtualClock;
  for (const PortSetup& p : s.ports) {
    auto device = p.device ? std::make_unique<qysim::FakeDevice>(*p.device) : nullptr;
    qyfake::FakePeer* peer = device.get();
    if (p.failWriteAfter >= 0) {
      c.wrappers.push_back(std::make_unique<FailingWritePeer>(peer, p.failWriteAfter));
      peer = c.wrappers.back().get();
    }
    if (p.refuseAfterOpens >= 0) {
      c.wrappers.push_back(std::make_unique<RefusingPeer>(peer, p.refuseAfterOpens));
      peer = c.wrappers.back().get();
    }
    auto port = std::make_unique<qyfake::FakePort>(peer);
    port->SetRefuseOpen(p.refuseOpen);
    qyfake::RegisterFakePort(p.name, *port);
    c.ports.push_back(std::move(port));
    c.devices.push_back(std::move(device));
  }

  std::string commandLine =
      !s.commandLine.empty() ? ExpandDir(s.commandLine, dir) : (s.onCommandLine ? firmwarePath : "");
  if (s.startValidate) commandLine.clear();

  qymfc::test::Script script = s.script;
  for (auto& answer : script.fileAnswers)
    if (answer) answer = ExpandDir(*answer, dir);
  script.listener = [](const Event& e) {
    g_child->Line("E " + std::to_string(qyfake::NowMs()) + " " + qymfc::test::FormatEvent(e));
  };
  if (s.throughApplication) {
    std::atexit(ReportAtExit);
    RunUpdaterApplication(std::move(script), commandLine);
  }

  MakeUpdaterApp(commandLine);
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
  std::atexit(ReportAtExit);
  RunUpdaterDialog(std::move(script), c.dialog);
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

std::optional<uint64_t> Outcome::BoxShownAt(const std::string& text) const {
  for (size_t i = 0; i < events.size(); ++i)
    if (events[i].kind == EventKind::kMessageBox && events[i].text == text) return eventAtMs[i];
  return std::nullopt;
}

bool Outcome::Committed() const {
  for (const qysim::DeviceRecord& d : devices)
    if (d.commits > 0) return true;
  return false;
}

Outcome RunScenario(const Scenario& s) {
  const TempFolder dir("qyupdater-test");
  if (!dir.Ok()) return {};
  const std::string firmwarePath = dir.Write(s.fileName, s.firmwareText);
  for (const auto& [name, text] : s.extraFiles) dir.Write(name, text);

  ProcessSpec child;
  child.body = [&](ChildChannel& channel) { RunChild(s, channel, dir.Path(), firmwarePath); };
  child.limit = std::chrono::seconds(120);
  const ProcessResult run = RunProcess(child);

  Outcome o;
  o.exitCode = run.Status();
  o.stdoutText = run.out;
  o.devices.resize(s.ports.size());
  o.writes.resize(s.ports.size());
  std::map<size_t, std::string> reports;
  for (const std::string& line : run.EventLines()) {
    if (line.rfind("E ", 0) == 0) {
      const size_t sp = line.find(' ', 2);
      Event e;
      if (sp != std::string::npos && qymfc::test::ParseEvent(line.substr(sp + 1), e)) {
        o.events.push_back(e);
        o.eventAtMs.push_back(std::stoull(line.substr(2, sp - 2)));
      }
    } else if (line[0] == 'W') {
      const size_t idx = std::stoul(line.substr(1));
      const size_t sp1 = line.find(' '), sp2 = line.find(' ', sp1 + 1);
      qyfake::WriteRecord w{std::stoull(line.substr(sp1 + 1, sp2 - sp1 - 1)), ""};
      qysim::UnescapeBytes(line.substr(sp2 + 1), w.bytes);
      o.writes[idx].push_back(w);
    } else if (line[0] == 'D') {
      const size_t idx = std::stoul(line.substr(1));
      reports[idx] += line.substr(line.find(' ') + 1) + "\n";
    } else if (line.rfind("F ", 0) == 0) {
      std::istringstream f(line.substr(2));
      f >> o.fileHasNumber >> o.deviceHasNumber >> o.firmwareMatch >> o.autoStart >> o.workerStarted >> o.crcText;
    }
  }
  for (auto& [idx, report] : reports) {
    std::string reason;
    qysim::ParseReport(report, o.devices[idx], reason);
  }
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

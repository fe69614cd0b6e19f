#include "update_runner.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sstream>

#include "QyUpdaterDlg.h"
#include "child_run.h"
#include "qyfake/virtual_clock.h"
#include "qymfc/test_front_end.h"
#include "qysim/report.h"
#include "qytest/temp_folder.h"

namespace qyrandom {
namespace {

constexpr const char* kPortName = "COM3";

// What the child holds; left to the end of the process on purpose, since the updater ends
// the process from inside the dialog.
struct Child {
  qytest::ChildChannel* channel = nullptr;
  std::unique_ptr<FaultyLine> line;
  std::unique_ptr<qyfake::FakePort> port;

  void Send(const std::string& text) { channel->Send(text); }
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

[[noreturn]] void RunChild(const FaultyUpdate& update, qytest::ChildChannel& channel,
                           const std::string& firmwarePath) {
  g_child = new Child;
  Child& c = *g_child;
  c.channel = &channel;
  ::setenv("QY_SERIAL_PORTS", kPortName, 1);

  new qyfake::VirtualClock;
  c.line = std::make_unique<FaultyLine>(update.device, update.lineFaults, update.garbles);
  c.port = std::make_unique<qyfake::FakePort>(c.line.get());
  qyfake::RegisterFakePort(kPortName, *c.port);
  qytest::MakeUpdaterApp(firmwarePath);

  qymfc::test::Script script;
  script.boxAnswers = {IDYES};  // the start question; every later box is OK
  script.listener = [](const qymfc::test::Event& e) {
    if (e.kind == qymfc::test::EventKind::kMessageBox) g_child->Send("B " + qysim::EscapeBytes(e.text));
  };
  std::atexit(ReportAtExit);
  qytest::RunUpdaterDialog(std::move(script), new CQyUpdaterDlg);
}

uint8_t HexByte(const std::string& text, size_t at) {
  return static_cast<uint8_t>(std::stoul(text.substr(at, 2), nullptr, 16));
}

}  // namespace

UpdateOutcome RunFaultyUpdate(const FaultyUpdate& update, std::chrono::seconds limit) {
  UpdateOutcome o;
  const qytest::TempFolder dir("qy-random");
  const std::string firmwarePath = dir.Write("fw_730418.txt", update.firmwareText);
  if (firmwarePath.empty()) return o;

  qytest::ProcessSpec child;
  child.body = [&](qytest::ChildChannel& channel) { RunChild(update, channel, firmwarePath); };
  child.limit = limit;
  const qytest::ProcessResult run = qytest::RunProcess(child);
  o.finished = !run.timedOut;
  o.exitCode = run.Status();
  o.stderrText = run.err;

  o.flash.assign(qysim::kFlashSize, 0xFF);
  std::string report;
  for (const std::string& line : run.EventLines()) {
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

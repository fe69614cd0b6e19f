// Attempts that stop before the worker: what the user is told, what went on the line,
// and that the dialog is left ready for another attempt.
#include <gtest/gtest.h>

#include <algorithm>

#include "update_test_support.h"

namespace qytest {
namespace {

struct StartFailure {
  const char* name;
  std::vector<PortSetup> ports;
  const char* message;
  const char* status;    // the status line afterwards
  int portsProbed;       // ports that received "*VER"
  bool erased;           // "*ERF" went out
};

DeviceConfig NotAQy() {
  DeviceConfig config;
  config.For(Command::kVer).reply = "XY-200 V2\r\n";
  return config;
}

const StartFailure kStartFailures[] = {
    {"NoPortListed", {}, "No Device found", "", 0, false},
    {"NothingAnswers", {{"COM1", std::nullopt}, {"COM2", NotAQy()}}, "No Device found", "", 2, false},
    {"AnswerTooLate",
     {{"COM1", WithFault(Healthy(), Command::kVer, FaultKind::kLate, 0, 300)}},
     "No Device found", "", 1, false},
    {"TwoDevices",
     {{"COM1", Healthy()}, {"COM2", Healthy()}},
     "Multibple Devices found! Only one device must be connected", "", 2, false},
    {"PortGoneAfterDetection",
     {{"COM4", Healthy(), false, 1}},
     "Port not open", "Device found at COM4...", 1, false},
    {"EraseNotAcknowledged",
     {{"COM3", WithFault(Healthy(), Command::kErf, FaultKind::kNoAnswer)}},
     "1 - NO ACK recevied", "Device found at COM3...", 1, true},
    {"EraseNacked",
     {{"COM3", WithFault(Healthy(), Command::kErf, FaultKind::kNack)}},
     "1 - NO ACK recevied", "Device found at COM3...", 1, true},
};

void PrintTo(const StartFailure& f, std::ostream* os) { *os << f.name; }

class StartFailures : public ::testing::TestWithParam<StartFailure> {};

TEST_P(StartFailures, StopsWithItsMessageAndEnablesTheButton) {
  const StartFailure& f = GetParam();
  Scenario s = OneDevice();
  s.ports = f.ports;
  const Outcome o = RunScenario(s);

  EXPECT_EQ(o.exitCode, kDialogReturned);
  EXPECT_EQ(o.BoxTexts(), (std::vector<std::string>{"You are about to update your QY", f.message}));
  EXPECT_EQ(LastStatus(o), f.status);
  EXPECT_EQ(LastButtonState(o), 1);

  int probed = 0;
  bool erased = false;
  for (const auto& device : o.devices)
    for (const auto& c : device.commands) {
      probed += c.command == Command::kVer;
      erased |= c.command == Command::kErf;
      EXPECT_NE(c.command, Command::kAdd);
    }
  for (size_t i = 0; i < s.ports.size(); ++i)
    if (!s.ports[i].device && !o.writes[i].empty()) ++probed;
  EXPECT_EQ(probed, f.portsProbed);
  EXPECT_EQ(erased, f.erased);

  // Started from the command line, the attempt runs before the dialog is first shown.
  size_t failureBox = o.events.size(), shown = o.events.size();
  for (size_t i = 0; i < o.events.size(); ++i) {
    if (o.events[i].kind == EventKind::kMessageBox && o.events[i].text == f.message) failureBox = std::min(failureBox, i);
    if (o.events[i].kind == EventKind::kDialogShown) shown = std::min(shown, i);
  }
  EXPECT_LT(failureBox, shown);
}

INSTANTIATE_TEST_SUITE_P(Table, StartFailures, ::testing::ValuesIn(kStartFailures),
                         [](const auto& info) { return std::string(info.param.name); });

// The thread that would write the pages cannot be made. The device is erased by then;
// nothing more goes to it, and the button stays disabled as it would for a running worker.
struct NoWorkerCase {
  const char* name;
  bool onCommandLine;  // otherwise the file is chosen with the Start button
  std::vector<std::string> boxes;
};

const NoWorkerCase kNoWorkerCases[] = {
    {"FromTheCommandLine", true, {"You are about to update your QY"}},
    {"FromTheStartButton", false, {}},
};

void PrintTo(const NoWorkerCase& c, std::ostream* os) { *os << c.name; }

class WorkerNotCreated : public ::testing::TestWithParam<NoWorkerCase> {};

TEST_P(WorkerNotCreated, NothingIsWrittenAfterTheEraseAndTheButtonStaysDisabled) {
  const NoWorkerCase& c = GetParam();
  Scenario s = OneDevice();
  s.script.failingThreadCreations = 1;
  if (!c.onCommandLine) {
    s.onCommandLine = false;
    s.script.boxAnswers.clear();
    s.script.fileAnswers = {std::string("$DIR/") + s.fileName};
    s.script.inputs = {Input::Click(IDC_BUTTON_START)};
  }
  const Outcome o = RunScenario(s);

  EXPECT_EQ(o.exitCode, kDialogReturned);  // no worker to end the process: the dialog closed
  EXPECT_EQ(CommandNames(o.devices[0]), (std::vector<std::string>{"*VER", "*GFW", "*ERF "}));
  EXPECT_EQ(o.devices[0].erases, 1);
  std::string sent;
  for (const auto& w : o.writes[0]) sent += w.bytes;
  EXPECT_TRUE(sent.ends_with("*ERF ")) << sent;  // the erase was the last thing written
  EXPECT_EQ(LastButtonState(o), 0);
  EXPECT_EQ(o.BoxTexts(), c.boxes);
  EXPECT_FALSE(o.Committed());
  // What tells this run from one whose worker runs: the update is not counted as started,
  // so a confirmed command-line update ends with 1.
  EXPECT_EQ(o.workerStarted, 0);
}

INSTANTIATE_TEST_SUITE_P(Table, WorkerNotCreated, ::testing::ValuesIn(kNoWorkerCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DeviceDetection, PassesOverPortsThatAreNotTheDevice) {
  Scenario s = OneDevice();
  s.ports = {{"COM1", NotAQy()}, {"COM2", Healthy(), true}, {"COM3", Healthy()}};
  const Outcome o = RunScenario(s);

  EXPECT_EQ(o.exitCode, 0);
  EXPECT_EQ(CommandNames(o.devices[0]), std::vector<std::string>{"*VER"});
  EXPECT_TRUE(o.writes[1].empty());  // held by another program: never opened
  EXPECT_TRUE(o.devices[2].commits == 1);
  bool shown = false;
  for (const Event& e : o.Of(EventKind::kControlText)) shown |= e.text == "Device found at COM3...";
  EXPECT_TRUE(shown);
}

TEST(DeviceDetection, RetriesWithTheSameImageWhenStartIsPressedAgain) {
  // The erase fails once; the second press runs the whole attempt again without asking
  // for the file, and the update goes through.
  Scenario s = OneDevice(WithFault(Healthy(), Command::kErf, FaultKind::kNoAnswer, 1));
  s.script.inputs = {Input::Click(IDC_BUTTON_START)};
  const Outcome o = RunScenario(s);

  EXPECT_EQ(o.exitCode, 0);
  EXPECT_TRUE(o.Of(EventKind::kFileDialog).empty());
  EXPECT_EQ(o.devices[0].erases, 2);
  EXPECT_EQ(o.devices[0].commits, 1);
}

}  // namespace
}  // namespace qytest

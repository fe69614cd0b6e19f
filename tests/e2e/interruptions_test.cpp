// An update whose outputs or terminal go away, or that is interrupted, as a user meets it:
// `QyUpdater FILE | head -c 300`, a terminal window closed or Ctrl-C typed in it. Once the
// erase has been sent, the update reaches its end whatever happens; before, a closed
// terminal and an interrupt end the program as they end any other.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "e2e_support.h"

namespace qye2e {
namespace {

enum class Act {
  kNone,       // the readers' limits are all that happens
  kHangUp,     // the terminal is closed
  kInterrupt,  // Ctrl-C is typed into the terminal
};

struct Case {
  std::string name;
  std::vector<std::string> deviceOptions{};
  int silentPortsFirst = 0;  // listed before the device: each makes the probe longer
  bool onTerminal = false;
  bool tracesIntoFile = false;  // standard output, which else shares the terminal
  size_t outLimit = ProcessSpec::kNoLimit;
  size_t errLimit = ProcessSpec::kNoLimit;
  std::string input{};       // typed at the start; on pipes the input then ends
  std::string actAfter{};    // the act comes once the screen shows this
  Act act = Act::kNone;
  // The signal that ends the updater; 0: it ends with exitCode, and with 0 the device
  // holds the image.
  int signal = 0;
  int exitCode = 0;
  std::vector<std::string> shownAfterAct{};
  std::string lastAnswer{};  // typed when answerWhen is shown; on pipes the input then ends
  std::string answerWhen = "Update completed!";
  // Ended by a signal: what the device may have received by then (nothing erases).
  std::vector<std::string> mayReceive{};
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

const char kWorkerRuns[] = "Updating firmware...";
// A progress bar drawn in place on a terminal that the traces do not share: the worker
// runs and the line is open.
const char kBarInPlace[] = "\r  [";
const char kQuestion[] = "Yes or No? (y/n): ";
// The traces share the terminal with the screen.
const char kProbing[] = "Send command: *VER";
const char kErasing[] = "Send command: *ERF";
const char kRefused[] = "(the update is running: the dialog cannot be closed now)";
constexpr size_t kAll = ProcessSpec::kNoLimit;

const Case kCases[] = {
    {.name = "OutputReaderGoesAfterItsFirstBytes", .outLimit = 20, .input = "y\n"},
    {.name = "BothOutputsHaveNoReader", .outLimit = 0, .errLimit = 0, .input = "y\n"},
    {.name = "TerminalClosedWhileTheWorkerRuns",
     .onTerminal = true, .input = "y\n", .actAfter = kWorkerRuns, .act = Act::kHangUp},
    {.name = "InterruptedWhileTheWorkerRuns",
     .onTerminal = true, .tracesIntoFile = true, .input = "y\n", .actAfter = kBarInPlace, .act = Act::kInterrupt,
     // On a line of its own, even after a bar drawn in place.
     .shownAfterAct = {std::string("\n") + kRefused, "Update completed!"},
     .lastAnswer = "\n"},
    // The device is erased two seconds before the worker starts.
    {.name = "TerminalClosedDuringTheErase",
     .onTerminal = true, .input = "y\n", .actAfter = kErasing, .act = Act::kHangUp},
    {.name = "InterruptedDuringTheErase",
     .onTerminal = true, .input = "y\n", .actAfter = kErasing, .act = Act::kInterrupt,
     .shownAfterAct = {kRefused, "Update completed!"}, .lastAnswer = "\n"},
    // The erase may have been carried out without its answer: the device is as much at
    // stake as after a good one, and the user may try again.
    {.name = "InterruptedAfterAnEraseWithoutAnswer",
     .deviceOptions = {"--fault", "ERF:no-answer"},
     .onTerminal = true, .input = "y\n", .actAfter = "1 - NO ACK recevied", .act = Act::kInterrupt,
     .exitCode = 1, .shownAfterAct = {kRefused}, .lastAnswer = "\nesc\n", .answerWhen = kRefused},
    // Nothing has changed on the device yet: Ctrl-C ends the program.
    {.name = "InterruptedWhileThePortsAreProbed",
     .silentPortsFirst = 3, .onTerminal = true, .input = "y\n", .actAfter = kProbing, .act = Act::kInterrupt,
     .signal = SIGINT, .mayReceive = {"*VER", "*GFW"}},
    {.name = "TerminalClosedAtTheStartQuestion",
     .onTerminal = true, .actAfter = kQuestion, .act = Act::kHangUp, .signal = SIGHUP},
    {.name = "InterruptedAtTheStartQuestion",
     .onTerminal = true, .actAfter = kQuestion, .act = Act::kInterrupt, .signal = SIGINT},
};

class Interruption : public ::testing::TestWithParam<Case> {};

TEST_P(Interruption, TheWorkerReachesItsEndWhateverHappens) {
  const Case& c = GetParam();
  UpdateSetup setup(c.deviceOptions);
  ASSERT_TRUE(setup.Ready());
  std::vector<std::unique_ptr<SilentPort>> silent;
  std::string ports;
  for (int i = 0; i < c.silentPortsFirst; ++i) {
    silent.push_back(std::make_unique<SilentPort>());
    ASSERT_FALSE(silent.back()->Port().empty());
    ports += silent.back()->Port() + ";";
  }
  ports += setup.device.Port();

  ProcessSpec spec;
  spec.argv = {UpdaterPath(), setup.firmware};
  if (c.tracesIntoFile) spec.argv = OutputInto(setup.folder.File("traces.txt"), spec.argv);
  spec.env = {{"QY_FRONTEND", "terminal"}, {"QY_SERIAL_PORTS", ports}};
  spec.input = c.input;
  spec.keepInputOpen = c.onTerminal;
  spec.outLimit = c.outLimit;
  spec.errLimit = c.errLimit;
  spec.terminal = c.onTerminal ? qytest::Terminal::kControlling : qytest::Terminal::kNone;
  spec.limit = kRunLimit;
  Process app(spec);
  ASSERT_TRUE(app.Started());

  size_t actAt = 0;
  if (!c.actAfter.empty()) {
    ASSERT_TRUE(WaitForScreen(app, c.actAfter, kRunLimit)) << Describe(app.Wait(1s));
    actAt = app.ErrSoFar().size();
  }
  if (c.act == Act::kHangUp) app.HangUp();
  if (c.act == Act::kInterrupt) app.Send("\x03", false);
  if (!c.lastAnswer.empty()) {
    ASSERT_TRUE(WaitForScreen(app, c.answerWhen, kRunLimit)) << Describe(app.Wait(1s));
    app.Send(c.lastAnswer, true);
  }
  const ProcessResult run = app.Wait(kRunLimit);
  qysim::DeviceRecord record;
  std::string endReason;
  ASSERT_TRUE(setup.device.Finish(record, endReason));

  ASSERT_FALSE(run.timedOut) << Describe(run);
  EXPECT_EQ(run.signal, c.signal) << Describe(run);
  EXPECT_TRUE(NoSanitizerReport(run.err));
  EXPECT_TRUE(ShownInOrder(run.err.substr(actAt), c.shownAfterAct)) << Describe(run);
  if (c.signal != 0) {
    EXPECT_EQ(record.erases, 0);
    for (const std::string& command : ReceivedCommands(record))
      EXPECT_NE(std::find(c.mayReceive.begin(), c.mayReceive.end(), command), c.mayReceive.end()) << command;
  } else if (c.exitCode == 0) {
    EXPECT_EQ(run.exitCode, 0) << Describe(run);
    EXPECT_TRUE(CommittedExactly(record, endReason, SmallFirmware())) << Describe(run);
  } else {
    EXPECT_EQ(run.exitCode, c.exitCode) << Describe(run);
    EXPECT_TRUE(record.pages.empty());
    EXPECT_EQ(record.commits, 0);
  }
  // What a reader that went away took is all it gets: the updater wrote on past it.
  EXPECT_LE(run.out.size(), c.outLimit);
}

INSTANTIATE_TEST_SUITE_P(EndToEnd, Interruption, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) { return info.param.name; });

}  // namespace
}  // namespace qye2e

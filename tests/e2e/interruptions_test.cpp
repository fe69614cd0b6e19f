// An update whose outputs or terminal go away, or that is asked to end, as a user meets
// it: `QyUpdater FILE | head -c 300`, a terminal window closed, Ctrl-C or Ctrl-\ typed in
// it, `kill PID`, Ctrl-Z and then the window closed. Once the erase has been sent, the
// update reaches its end whatever happens, and once nothing runs any more a request to end
// closes the dialog as its close box does; before the erase, all of them end the program
// as they end any other.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/types.h>

#include <algorithm>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "e2e_support.h"
#include "qytest/wait_until.h"
#include "shell_job.h"

namespace qye2e {
namespace {

enum class Act {
  kNone,       // the readers' limits are all that happens
  kHangUp,     // the terminal is closed
  kInterrupt,  // Ctrl-C is typed into the terminal
  kQuit,       // Ctrl-\ is typed into the terminal
  kTerminate,  // `kill PID`, as a shutdown asks every process first
  // The updater runs as a shell's job; Ctrl-Z is typed, and once the job has stopped its
  // terminal is closed and the shell sends it what a shell sends a stopped job then.
  kStopThenCloseTheTerminal,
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
  std::string notShownAfterAct{};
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
const char kWritingAPage[] = "Send command: *FLA";
// Standing at the dialog, as after a start that failed.
const char kIdleDialog[] = "Type a button's number";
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
    {.name = "QuitDuringTheErase",
     .onTerminal = true, .input = "y\n", .actAfter = kErasing, .act = Act::kQuit,
     .shownAfterAct = {kRefused, "Update completed!"}, .lastAnswer = "\n"},
    {.name = "TerminatedDuringTheErase",
     .onTerminal = true, .input = "y\n", .actAfter = kErasing, .act = Act::kTerminate,
     .shownAfterAct = {kRefused, "Update completed!"}, .lastAnswer = "\n"},
    // What the screen shows after the terminal closed is lost; the box of the end takes
    // its answer for the end of input.
    {.name = "StoppedJobLosesItsTerminalDuringTheErase",
     .onTerminal = true, .input = "y\n", .actAfter = kErasing, .act = Act::kStopThenCloseTheTerminal},
    {.name = "QuitWhileThePagesAreWritten",
     .onTerminal = true, .input = "y\n", .actAfter = kWritingAPage, .act = Act::kQuit,
     .shownAfterAct = {kRefused, "Update completed!"}, .lastAnswer = "\n"},
    {.name = "TerminatedWhileThePagesAreWritten",
     .onTerminal = true, .input = "y\n", .actAfter = kWritingAPage, .act = Act::kTerminate,
     .shownAfterAct = {kRefused, "Update completed!"}, .lastAnswer = "\n"},
    {.name = "StoppedJobLosesItsTerminalWhileThePagesAreWritten",
     .onTerminal = true, .input = "y\n", .actAfter = kWritingAPage, .act = Act::kStopThenCloseTheTerminal},
    // After an erase without an answer nothing runs: a request to end closes the dialog
    // as its close box does, whether the dialog takes it while its box is up or after.
    {.name = "InterruptedAfterAnEraseWithoutAnswer",
     .deviceOptions = {"--fault", "ERF:no-answer"},
     .onTerminal = true, .input = "y\n", .actAfter = "1 - NO ACK recevied", .act = Act::kInterrupt,
     .exitCode = 1, .notShownAfterAct = kRefused, .lastAnswer = "\n", .answerWhen = "1 - NO ACK recevied"},
    {.name = "TerminatedAtTheDialogAfterAnEraseWithoutAnswer",
     .deviceOptions = {"--fault", "ERF:no-answer"},
     .onTerminal = true, .input = "y\n\n", .actAfter = kIdleDialog, .act = Act::kTerminate,
     .exitCode = 1, .notShownAfterAct = kRefused},
    // Nothing has changed on the device yet: Ctrl-C ends the program.
    {.name = "InterruptedWhileThePortsAreProbed",
     .silentPortsFirst = 3, .onTerminal = true, .input = "y\n", .actAfter = kProbing, .act = Act::kInterrupt,
     .signal = SIGINT, .mayReceive = {"*VER", "*GFW"}},
    {.name = "TerminalClosedAtTheStartQuestion",
     .onTerminal = true, .actAfter = kQuestion, .act = Act::kHangUp, .signal = SIGHUP},
    {.name = "InterruptedAtTheStartQuestion",
     .onTerminal = true, .actAfter = kQuestion, .act = Act::kInterrupt, .signal = SIGINT},
    {.name = "TerminatedAtTheStartQuestion",
     .onTerminal = true, .actAfter = kQuestion, .act = Act::kTerminate, .signal = SIGTERM},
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
  const bool asJob = c.act == Act::kStopThenCloseTheTerminal;
  if (asJob) spec.body = ShellJob(spec.argv);
  Process app(spec);
  ASSERT_TRUE(app.Started());
  pid_t job = app.Pid();
  if (asJob) {
    const std::string line = app.WaitForFirstLine(Process::Stream::kEvents, kRunLimit);
    ASSERT_FALSE(line.empty()) << Describe(app.Wait(1s));
    job = static_cast<pid_t>(std::stol(line));
  }

  size_t actAt = 0;
  if (!c.actAfter.empty()) {
    ASSERT_TRUE(WaitForScreen(app, c.actAfter, kRunLimit)) << Describe(app.Wait(1s));
    actAt = app.ErrSoFar().size();
  }
  if (c.act == Act::kHangUp) app.HangUp();
  if (c.act == Act::kInterrupt) app.Send("\x03", false);
  if (c.act == Act::kQuit) app.Send("\x1c", false);
  if (c.act == Act::kTerminate) app.Signal(SIGTERM);
  if (c.act == Act::kStopThenCloseTheTerminal) {
    app.Send("\x1a", false);
    ASSERT_TRUE(qytest::WaitUntil([&] { return IsStopped(job); }, kRunLimit))
        << "Ctrl-Z did not stop the job\n" << Describe(app.Wait(1s));
    app.HangUp();
    // Stopped, the job cannot have ended: its group is still there.
    for (int sig : {SIGHUP, SIGTERM, SIGCONT}) killpg(job, sig);
  }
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
  if (!c.notShownAfterAct.empty()) {
    EXPECT_EQ(run.err.find(c.notShownAfterAct, actAt), std::string::npos) << Describe(run);
  }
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

// An update whose outputs or terminal go away, or that is interrupted, as a user meets it:
// `QyUpdater FILE | head -c 300`, a terminal window closed or Ctrl-C typed in it. Once the
// worker runs, the update reaches its end whatever happens; before, a closed terminal and
// an interrupt end the program as they end any other.
#include <gtest/gtest.h>

#include <signal.h>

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
  bool onTerminal = false;
  bool tracesIntoFile = false;  // standard output, which else shares the terminal
  size_t outLimit = ProcessSpec::kNoLimit;
  size_t errLimit = ProcessSpec::kNoLimit;
  std::string input{};       // typed at the start; on pipes the input then ends
  std::string actAfter{};    // the act comes once the screen shows this
  Act act = Act::kNone;
  // The signal that ends the updater; 0: it ends with 0, the device holding the image.
  int signal = 0;
  std::vector<std::string> shownAfterAct{};
  std::string lastAnswer{};  // typed when "Update completed!" is shown
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

const char kWorkerRuns[] = "Updating firmware...";
// A progress bar drawn in place on a terminal that the traces do not share: the worker
// runs and the line is open.
const char kBarInPlace[] = "\r  [";
const char kQuestion[] = "Yes or No? (y/n): ";
constexpr size_t kAll = ProcessSpec::kNoLimit;

const Case kCases[] = {
    {.name = "OutputReaderGoesAfterItsFirstBytes", .outLimit = 20, .input = "y\n"},
    {.name = "BothOutputsHaveNoReader", .outLimit = 0, .errLimit = 0, .input = "y\n"},
    {.name = "TerminalClosedWhileTheWorkerRuns",
     .onTerminal = true, .input = "y\n", .actAfter = kWorkerRuns, .act = Act::kHangUp},
    {.name = "InterruptedWhileTheWorkerRuns",
     .onTerminal = true, .tracesIntoFile = true, .input = "y\n", .actAfter = kBarInPlace, .act = Act::kInterrupt,
     // On a line of its own, even after a bar drawn in place.
     .shownAfterAct = {"\n(the update is running: the dialog cannot be closed now)", "Update completed!"},
     .lastAnswer = "\n"},
    {.name = "TerminalClosedAtTheStartQuestion",
     .onTerminal = true, .actAfter = kQuestion, .act = Act::kHangUp, .signal = SIGHUP},
    {.name = "InterruptedAtTheStartQuestion",
     .onTerminal = true, .actAfter = kQuestion, .act = Act::kInterrupt, .signal = SIGINT},
};

class Interruption : public ::testing::TestWithParam<Case> {};

TEST_P(Interruption, TheWorkerReachesItsEndWhateverHappens) {
  const Case& c = GetParam();
  UpdateSetup setup;
  ASSERT_TRUE(setup.Ready());

  ProcessSpec spec;
  spec.argv = {UpdaterPath(), setup.firmware};
  if (c.tracesIntoFile) spec.argv = OutputInto(setup.folder.File("traces.txt"), spec.argv);
  spec.env = {{"QY_FRONTEND", "terminal"}, {"QY_SERIAL_PORTS", setup.device.Port()}};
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
    ASSERT_TRUE(WaitForScreen(app, "Update completed!", kRunLimit)) << Describe(app.Wait(1s));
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
  if (c.signal == 0) {
    EXPECT_EQ(run.exitCode, 0) << Describe(run);
    EXPECT_TRUE(CommittedExactly(record, endReason, SmallFirmware())) << Describe(run);
  } else {
    EXPECT_EQ(record.erases, 0);
    EXPECT_TRUE(record.commands.empty());
  }
  // What a reader that went away took is all it gets: the updater wrote on past it.
  EXPECT_LE(run.out.size(), c.outLimit);
}

INSTANTIATE_TEST_SUITE_P(EndToEnd, Interruption, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) { return info.param.name; });

}  // namespace
}  // namespace qye2e

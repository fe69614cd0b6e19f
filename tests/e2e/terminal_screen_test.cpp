// An update in a terminal window, as a user runs it: with the traces on a terminal (the
// same one, or the same under another name: `QyUpdater FILE >/dev/tty`) the progress and
// the traces take whole lines each, so that neither runs on from the other; with the
// traces into a file (`QyUpdater FILE >traces.txt`) the bar is redrawn in place and the
// file holds the traces. In a narrow terminal nothing is wider than the terminal.
#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "e2e_support.h"

namespace qye2e {
namespace {

using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::Not;

// Where the traces (standard output) go.
enum class Traces { kScreen, kDevTty, kFile };

struct Case {
  std::string name;
  Traces traces;
  unsigned short columns;  // the terminal's width; 0: none told
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

const Case kCases[] = {
    {"BothOutputsOnTheTerminal", Traces::kScreen, 0},
    {"TracesOnTheTerminalByAnotherName", Traces::kDevTty, 0},
    {"TracesIntoAFile", Traces::kFile, 0},
    {"TracesIntoAFileOnANarrowTerminal", Traces::kFile, 40},
};

// A bar drawn again over the one before.
const char kRedrawn[] = "\r  [";

// Nothing is written over a line: every carriage return comes just before the line's
// end (the terminal turns each line break into CR LF), none before more text on the same
// line as a bar drawn in place does.
bool OnlyWholeLines(const std::string& screen) {
  for (size_t at = screen.find('\r'); at != std::string::npos; at = screen.find('\r', at + 1)) {
    const size_t next = screen.find_first_not_of('\r', at);
    if (next == std::string::npos || screen[next] != '\n') return false;
  }
  return true;
}

// The widest run of characters between line ends and carriage returns: what the terminal
// shows on one line (all of it ASCII here), a bar drawn in place each time.
size_t WidestLine(const std::string& screen) {
  size_t widest = 0, start = 0;
  for (size_t end; (end = screen.find_first_of("\r\n", start)) != std::string::npos; start = end + 1)
    widest = std::max(widest, end - start);
  return std::max(widest, screen.size() - start);
}

class TerminalScreen : public ::testing::TestWithParam<Case> {};

TEST_P(TerminalScreen, ProgressAndTracesAreReadable) {
  const Case& c = GetParam();
  UpdateSetup setup;
  ASSERT_TRUE(setup.Ready());
  const std::string tracesFile = setup.folder.File("traces.txt");

  ProcessSpec spec;
  spec.argv = {UpdaterPath(), setup.firmware};
  if (c.traces == Traces::kFile) spec.argv = OutputInto(tracesFile, spec.argv);
  if (c.traces == Traces::kDevTty) spec.argv = OutputInto("/dev/tty", spec.argv);
  spec.env = {{"QY_FRONTEND", "terminal"}, {"QY_SERIAL_PORTS", setup.device.Port()}};
  spec.keepInputOpen = true;
  spec.terminal = qytest::Terminal::kControlling;
  spec.columns = c.columns;
  spec.limit = kRunLimit;
  Process app(spec);
  ASSERT_TRUE(app.Started());
  // Typed once asked, as a user does: the terminal's echo ends the question's line.
  ASSERT_TRUE(WaitForScreen(app, "Yes or No? (y/n): ", kRunLimit)) << Describe(app.Wait(1s));
  app.Send("y\n", false);
  ASSERT_TRUE(WaitForScreen(app, "Update completed!", kRunLimit)) << Describe(app.Wait(1s));
  app.Send("\n", true);
  const ProcessResult run = app.Wait(kRunLimit);
  qysim::DeviceRecord record;
  std::string endReason;
  ASSERT_TRUE(setup.device.Finish(record, endReason));
  ASSERT_TRUE(Succeeded(run));
  EXPECT_TRUE(CommittedExactly(record, endReason, SmallFirmware()));

  const std::string& screen = run.err;
  EXPECT_TRUE(ShownInOrder(screen, {"Updating firmware...", "100%", "Update completed!"})) << Describe(run);
  // Each trace at the start of a line: none runs on from a bar.
  const bool intoFile = c.traces == Traces::kFile;
  const std::string traces = intoFile ? qytest::ReadFile(tracesFile) : screen;
  EXPECT_THAT(SentCommands(traces), ElementsAreArray({"*VER", "*GFW", "*ERF", "*ADD", "*FLA", "*ADD", "*FLA", "*ADD",
                                                      "*FLA", "*GCK", "*UPD"}))
      << Describe(run);
  if (intoFile) {
    EXPECT_THAT(screen, HasSubstr(kRedrawn)) << Describe(run);
    EXPECT_THAT(screen, Not(HasSubstr("Send command"))) << Describe(run);
  } else {
    EXPECT_TRUE(OnlyWholeLines(screen)) << Describe(run);
    EXPECT_THAT(screen, HasSubstr("%\r\n  [")) << Describe(run);  // a step a line
  }
  if (c.columns != 0) {
    EXPECT_LE(WidestLine(screen), c.columns) << Describe(run);
    // The frame takes the terminal's width.
    EXPECT_THAT(screen, HasSubstr("\n+" + std::string(c.columns - 2u, '-') + "+\r\n")) << Describe(run);
  }
}

INSTANTIATE_TEST_SUITE_P(EndToEnd, TerminalScreen, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) { return info.param.name; });

}  // namespace
}  // namespace qye2e

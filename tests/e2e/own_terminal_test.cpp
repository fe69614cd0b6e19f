// The terminal a user types in, named as a port (`QY_SERIAL_PORTS=/dev/tty`): it is the
// session's terminal, a port in use. Nothing is sent to it, and it stays as it was: echo,
// line editing and Ctrl-C still work after the probe.
#include <gtest/gtest.h>
#include <gmock/gmock.h>
#include <unistd.h>

#include <string>

#include "e2e_support.h"

namespace qye2e {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// The terminal of a process, as its standard input names it.
std::string TerminalOf(pid_t pid) {
  char path[256] = {};
  const ssize_t n = readlink(("/proc/" + std::to_string(pid) + "/fd/0").c_str(), path, sizeof path - 1);
  return n > 0 ? std::string(path, static_cast<size_t>(n)) : std::string();
}

TEST(OwnTerminal, IsAPortInUseAndStaysAsItWas) {
  TempFolder folder("qy-e2e");
  ASSERT_TRUE(folder.Ok());
  const std::string firmware = folder.Write("fw_730418.txt", FirmwareText(SmallFirmware()));
  ASSERT_FALSE(firmware.empty());

  ProcessSpec spec;
  spec.argv = {UpdaterPath(), firmware};
  spec.env = {{"QY_FRONTEND", "terminal"}, {"QY_SERIAL_PORTS", "/dev/tty"}};
  spec.keepInputOpen = true;
  spec.terminal = qytest::Terminal::kControlling;
  spec.limit = kRunLimit;
  Process app(spec);
  ASSERT_TRUE(app.Started());
  // No port is touched before the answer.
  ASSERT_TRUE(WaitForScreen(app, "Yes or No? (y/n): ", kRunLimit)) << Describe(app.Wait(1s));
  const std::string terminal = TerminalOf(app.Pid());
  termios before{};
  ASSERT_TRUE(ReadLineSettings(terminal, before)) << "terminal \"" << terminal << "\"";
  app.Send("y\n", false);
  ASSERT_TRUE(WaitForScreen(app, "No Device found", kRunLimit)) << Describe(app.Wait(1s));
  termios after{};
  ASSERT_TRUE(ReadLineSettings(terminal, after));
  EXPECT_TRUE(SameLineSettings(before, after));
  // OK, then the dialog is closed, as Esc would.
  app.Send("\n", false);
  ASSERT_TRUE(WaitForScreen(app, "\"esc\" to close: ", kRunLimit)) << Describe(app.Wait(1s));
  app.Send("esc\n", true);
  const ProcessResult run = app.Wait(kRunLimit);
  EXPECT_EQ(1, run.exitCode) << Describe(run);
  EXPECT_TRUE(NoSanitizerReport(run.err));
  // The traces share the terminal: the refusal is shown, and no command went out.
  EXPECT_THAT(run.err, HasSubstr("Error 5 opening port /dev/tty: Access is denied.")) << Describe(run);
  EXPECT_THAT(run.err, Not(HasSubstr("*VER"))) << Describe(run);
}

}  // namespace
}  // namespace qye2e

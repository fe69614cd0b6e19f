// An update over a port that another program left set its own way: the updater sets the
// device's line all the same, and the update commits.
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "device_line.h"
#include "e2e_support.h"
#include "left_lines.h"

namespace qye2e {
namespace {

using qytest::LeftLine;

// A descriptor of the device's port, held by the test: the line's settings as another
// program left them, and as the updater sets them while it runs.
class LineView {
 public:
  explicit LineView(const std::string& port) : fd_(open(port.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC)) {}
  ~LineView() {
    if (fd_ >= 0) close(fd_);
  }
  LineView(const LineView&) = delete;
  LineView& operator=(const LineView&) = delete;

  bool Leave(const LeftLine& line) {
    termios t{};
    if (fd_ < 0 || tcgetattr(fd_, &t) != 0) return false;
    line.leave(t);
    return tcsetattr(fd_, TCSANOW, &t) == 0;
  }
  termios Now() const {
    termios t{};
    tcgetattr(fd_, &t);
    return t;
  }

 private:
  int fd_;
};

class LeftLineUpdate : public ::testing::TestWithParam<LeftLine> {};

TEST_P(LeftLineUpdate, SetsTheDeviceLineAndCommits) {
  UpdateSetup setup;
  ASSERT_TRUE(setup.Ready());
  LineView line(setup.device.Port());
  ASSERT_TRUE(line.Leave(GetParam()));

  std::unique_ptr<Process> updater = StartUpdater({{setup.device.Port()}, setup.firmware, "", {}});
  ASSERT_TRUE(WaitForScreen(*updater, "Yes or No? (y/n): ", 20s)) << Describe(updater->Wait(1s));
  updater->Send("y\n", true);
  // The device commits and goes soon after the last page: the line is looked at before.
  const bool updating = WaitForScreen(*updater, "Updating firmware...", 20s);
  const termios t = line.Now();
  const ProcessResult run = updater->Wait(kRunLimit);
  qysim::DeviceRecord record;
  std::string endReason;
  ASSERT_TRUE(setup.device.Finish(record, endReason));
  ASSERT_TRUE(Succeeded(run));
  ASSERT_TRUE(updating) << Describe(run);
  EXPECT_TRUE(CommittedExactly(record, endReason, SmallFirmware())) << Describe(run);
  EXPECT_TRUE(record.invalid.empty()) << "the device got bytes it did not understand";
  qytest::ExpectTheDeviceLine(t);
}

INSTANTIATE_TEST_SUITE_P(Lines, LeftLineUpdate, ::testing::ValuesIn(qytest::kLeftLines),
                         [](const ::testing::TestParamInfo<LeftLine>& info) { return std::string(info.param.what); });

}  // namespace
}  // namespace qye2e

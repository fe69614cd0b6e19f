// qy-device-sim on a real pseudo-terminal, driven by a small client that writes with the
// updater's pacing and reads the answers, then checked through the report it writes.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "host_stream.h"
#include "qy_build_config.h"
#include "qysim/crc16_xmodem.h"
#include "qysim/report.h"
#include "qytest/child_process.h"
#include "qytest/temp_folder.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using qytest::Process;

// Long enough for a loaded machine; a wait that takes longer is a fault.
constexpr std::chrono::milliseconds kLimit = 30s;

// The updater's side of the line: raw mode, one byte a write with its pauses.
class PtyClient {
 public:
  ~PtyClient() { Close(); }

  bool Open(const std::string& path) {
    fd_ = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    termios settings{};
    if (fd_ < 0 || tcgetattr(fd_, &settings) != 0) return false;
    cfmakeraw(&settings);
    return tcsetattr(fd_, TCSANOW, &settings) == 0;
  }
  void Close() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }

  // Gives false once a write fails, as it does after the device has hung up.
  bool Send(std::string_view command, std::string_view argument) {
    bool ok = true;
    for (char c : command) ok = WriteByte(c, 5ms) && ok;
    std::this_thread::sleep_for(10ms);
    for (char c : argument) ok = WriteByte(c, 5ms) && ok;
    return ok;
  }
  bool SendPage(uint32_t address, const std::string& data) {
    char digits[8];
    std::snprintf(digits, sizeof digits, "%.6X", address);
    bool ok = Send("*ADD", digits);
    ok = Read("ACK\r\n") == "ACK\r\n" && ok;
    ok = Send("*FLA", "") && ok;
    for (char c : data) ok = WriteByte(c, 0ms) && ok;
    return ok;
  }

  // Reads until the text ends with `until` or kLimit has passed.
  std::string Read(std::string_view until) {
    std::string got;
    auto deadline = std::chrono::steady_clock::now() + kLimit;
    while (!got.ends_with(until) && std::chrono::steady_clock::now() < deadline) {
      pollfd fd{fd_, POLLIN, 0};
      if (poll(&fd, 1, 20) <= 0) continue;
      char buffer[512];
      ssize_t n = read(fd_, buffer, sizeof buffer);
      if (n <= 0) break;
      got.append(buffer, static_cast<std::size_t>(n));
    }
    return got;
  }

  // Whatever comes within the time.
  std::string ReadFor(std::chrono::milliseconds time) {
    std::this_thread::sleep_for(time);
    char buffer[512];
    ssize_t n = read(fd_, buffer, sizeof buffer);
    return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : std::string();
  }

 private:
  bool WriteByte(char c, std::chrono::milliseconds pause) {
    bool ok = write(fd_, &c, 1) == 1;
    if (pause.count() > 0) std::this_thread::sleep_for(pause);
    return ok;
  }

  int fd_ = -1;
};

class DeviceSimTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dir_.Ok()); }

  // The program as a child process; its first line of output is the slave's path, which
  // Slave() gives ("" when none came).
  std::unique_ptr<Process> Start(const std::vector<std::string>& options) {
    qytest::ProcessSpec spec;
    spec.argv = {QY_DEVICE_SIM_PATH};
    spec.argv.insert(spec.argv.end(), options.begin(), options.end());
    spec.limit = 120s;
    auto sim = std::make_unique<Process>(spec);
    slave_ = sim->WaitForFirstLine(Process::Stream::kOut, kLimit);
    return sim;
  }
  const std::string& Slave() const { return slave_; }

  std::string ReportPath() const { return dir_.File("report.txt"); }

  qysim::DeviceRecord ReadReport(std::string& reason) const {
    const std::string text = qytest::ReadFile(ReportPath());
    qysim::DeviceRecord record;
    EXPECT_TRUE(qysim::ParseReport(text, record, reason)) << text;
    return record;
  }

  qytest::TempFolder dir_{"qy-device-sim-test"};
  std::string slave_;
};

TEST_F(DeviceSimTest, WholeUpdateWithProbeAndReopen) {
  std::unique_ptr<Process> sim = Start({"--report", ReportPath(), "--latency", "ERF=50", "--timeout", "20"});
  ASSERT_FALSE(Slave().empty());
  PtyClient client;

  // Detection opens, asks and closes; the update opens the port again.
  for (int probe = 0; probe < 2; ++probe) {
    ASSERT_TRUE(client.Open(Slave()));
    client.Send("*VER", "");
    EXPECT_EQ(client.Read("\r\n"), "QY Bootloader V2.1\r\n");
    client.Close();
  }
  ASSERT_TRUE(client.Open(Slave()));
  client.Send("*GFW", "");
  EXPECT_EQ(client.Read("\r\n"), "FW 730418\r\n");
  client.Send("*ERF", " ");
  EXPECT_EQ(client.Read("\r\n"), "ACK\r\n");
  std::map<uint32_t, std::string> pages = qysim_test::AwkwardPages();
  uint16_t crc = 0;
  for (const auto& [address, data] : pages) {
    client.SendPage(address, data);
    EXPECT_EQ(client.Read("\r\n"), "ACK\r\n") << address;
    crc = qysim::Crc16Xmodem(crc, data);
  }
  char crcText[8];
  std::snprintf(crcText, sizeof crcText, "%.4X", static_cast<unsigned>(crc));
  client.Send("*GCK", "");
  EXPECT_EQ(client.Read("\r\n"), std::string(crcText) + "\r\n");
  client.Send("*UPD", QY_COMMIT_GUARD);

  ASSERT_EQ(sim->Wait(kLimit).Status(), 0) << "the simulator ends after the commit";
  std::string reason;
  qysim::DeviceRecord record = ReadReport(reason);
  EXPECT_EQ(reason, "commit");
  std::vector<std::string> commands;
  for (const auto& c : record.commands) commands.push_back(std::string(CommandName(c.command)) + c.argument);
  EXPECT_EQ(commands, (std::vector<std::string>{"*VER", "*VER", "*GFW", "*ERF ", "*ADD000000", "*FLA", "*ADD004400",
                                                "*FLA", "*ADD024300", "*FLA", "*GCK", "*UPD" QY_COMMIT_GUARD}));
  ASSERT_EQ(record.pages.size(), pages.size());
  std::size_t i = 0;
  for (const auto& [address, data] : pages) {
    EXPECT_EQ(record.pages[i].address, address);
    EXPECT_EQ(record.pages[i].data, data);
    ++i;
  }
  EXPECT_EQ(record.erases, 1);
  EXPECT_EQ(record.crcAnswered, std::vector<std::string>{crcText});
  EXPECT_EQ(record.commits, 1);
  ASSERT_EQ(record.guards.size(), 1u);
  EXPECT_TRUE(record.guards[0].committed);
  EXPECT_TRUE(record.invalid.empty());
  EXPECT_FALSE(record.hungUp);
}

TEST_F(DeviceSimTest, OptionsShapeTheAnswers) {
  std::unique_ptr<Process> sim =
      Start({"--report", ReportPath(), "--no-firmware-number", "--silent-invalid", "--reply", "VER=QY-X\\r\\n",
             "--fault", "GCK:not-supported", "--fault", "ADD:nack@2", "--guard", "ABCDEFGHI"});
  ASSERT_FALSE(Slave().empty());
  PtyClient client;
  ASSERT_TRUE(client.Open(Slave()));
  client.Send("*VER", "");
  EXPECT_EQ(client.Read("\r\n"), "QY-X\r\n");
  client.Send("xx*GFW", "");
  std::string gfw = client.Read("\r\n");
  EXPECT_TRUE(gfw.starts_with("FW ")) << gfw << ": nothing said to the junk";
  EXPECT_EQ(gfw.find("730418"), std::string::npos) << gfw;
  client.Send("*ADD", "000100");
  EXPECT_EQ(client.Read("\r\n"), "ACK\r\n");
  client.Send("*ADD", "000200");
  EXPECT_EQ(client.Read("\r\n"), "NACK\r\n");
  client.Send("*GCK", "");
  EXPECT_EQ(client.Read("\r\n"), "Invalid Command\r\n");
  client.Send("*UPD", QY_COMMIT_GUARD);  // not this device's word: it keeps serving
  EXPECT_EQ(client.ReadFor(100ms), "");
  EXPECT_TRUE(sim->Running());
  client.Send("*UPD", "ABCDEFGHI");
  ASSERT_EQ(sim->Wait(kLimit).Status(), 0);

  std::string reason;
  qysim::DeviceRecord record = ReadReport(reason);
  EXPECT_EQ(reason, "commit");
  EXPECT_EQ(record.invalid, std::vector<std::string>{"xx"});
  ASSERT_EQ(record.guards.size(), 2u);
  EXPECT_FALSE(record.guards[0].committed);
  EXPECT_TRUE(record.guards[1].committed);
}

TEST_F(DeviceSimTest, HangUpInTheMiddleOfAPageClosesTheLine) {
  std::unique_ptr<Process> sim = Start({"--report", ReportPath(), "--fault", "FLA:hangup,bytes=10"});
  ASSERT_FALSE(Slave().empty());
  PtyClient client;
  ASSERT_TRUE(client.Open(Slave()));
  client.SendPage(0x100, std::string(256, 'z'));
  ASSERT_EQ(sim->Wait(kLimit).Status(), 0);
  EXPECT_FALSE(client.Send("*GCK", "")) << "the line is gone";

  std::string reason;
  qysim::DeviceRecord record = ReadReport(reason);
  EXPECT_EQ(reason, "hangup");
  EXPECT_TRUE(record.hungUp);
  EXPECT_TRUE(record.pages.empty());
}

TEST_F(DeviceSimTest, EndsOnTimeoutOrSignalWithLinkAndReport) {
  const std::string link = dir_.File("ttyQY");
  {
    // The time-out counts from the simulator's start: long enough for the one exchange
    // on a loaded machine, and then it ends by itself.
    std::unique_ptr<Process> sim = Start({"--report", ReportPath(), "--link", link, "--timeout", "5"});
    ASSERT_FALSE(Slave().empty());
    EXPECT_EQ(fs::read_symlink(link).string(), Slave());
    PtyClient client;
    ASSERT_TRUE(client.Open(link));
    client.Send("*VER", "");
    EXPECT_EQ(client.Read("\r\n"), "QY Bootloader V2.1\r\n");
    ASSERT_EQ(sim->Wait(kLimit).Status(), 0);
    std::string reason;
    EXPECT_EQ(ReadReport(reason).commands.size(), 1u);
    EXPECT_EQ(reason, "timeout");
    EXPECT_FALSE(fs::exists(fs::symlink_status(link))) << "the link goes with the simulator";
  }
  {
    std::unique_ptr<Process> sim = Start({"--report", ReportPath(), "--keep-serving"});
    ASSERT_FALSE(Slave().empty());
    PtyClient client;
    ASSERT_TRUE(client.Open(Slave()));
    client.Send("*UPD", QY_COMMIT_GUARD);
    EXPECT_FALSE(sim->EndsWithin(200ms)) << "keeps serving after the commit";
    sim->Signal(SIGTERM);
    ASSERT_EQ(sim->Wait(kLimit).Status(), 0);
    std::string reason;
    EXPECT_EQ(ReadReport(reason).commits, 1);
    EXPECT_EQ(reason, "signal");
  }
}

TEST_F(DeviceSimTest, RefusesBadOptions) {
  std::unique_ptr<Process> sim = Start({"--fault", "ADD:explode"});
  EXPECT_EQ(Slave(), "") << "no slave path is printed";
  EXPECT_EQ(sim->Wait(kLimit).Status(), 2);
}

}  // namespace

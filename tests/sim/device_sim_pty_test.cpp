// qy-device-sim on a real pseudo-terminal, driven by a small client that writes with the
// updater's pacing and reads the answers, then checked through the report it writes.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "host_stream.h"
#include "qy_build_config.h"
#include "qysim/crc16_xmodem.h"
#include "qysim/report.h"

extern char** environ;

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// The program as a child process; its first line of output is the slave's path.
class SimProcess {
 public:
  ~SimProcess() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (out_ >= 0) close(out_);
  }

  bool Start(const std::vector<std::string>& options) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    posix_spawn_file_actions_addclose(&actions, pipeFds[1]);
    std::vector<std::string> args = {QY_DEVICE_SIM_PATH};
    args.insert(args.end(), options.begin(), options.end());
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    int rc = posix_spawn(&pid_, QY_DEVICE_SIM_PATH, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipeFds[1]);
    out_ = pipeFds[0];
    if (rc != 0) {
      pid_ = -1;
      return false;
    }
    return ReadFirstLine();
  }

  // The exit code, or -1 when it has not ended within the time.
  int Wait(std::chrono::milliseconds limit) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (pid_ > 0) {
      int status = 0;
      pid_t done = waitpid(pid_, &status, WNOHANG);
      if (done == pid_) {
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      if (std::chrono::steady_clock::now() > deadline) return -1;
      std::this_thread::sleep_for(5ms);
    }
    return -1;
  }

  void Signal(int sig) { kill(pid_, sig); }
  const std::string& SlavePath() const { return slave_; }

 private:
  bool ReadFirstLine() {
    auto deadline = std::chrono::steady_clock::now() + 3s;
    char c;
    while (std::chrono::steady_clock::now() < deadline) {
      pollfd fd{out_, POLLIN, 0};
      if (poll(&fd, 1, 100) <= 0) continue;
      if (read(out_, &c, 1) != 1) return false;
      if (c == '\n') return !slave_.empty();
      slave_ += c;
    }
    return false;
  }

  pid_t pid_ = -1;
  int out_ = -1;
  std::string slave_;
};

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

  // Reads until the text ends with `until` or 3 seconds have passed.
  std::string Read(std::string_view until) {
    std::string got;
    auto deadline = std::chrono::steady_clock::now() + 3s;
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
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("qy-device-sim-test-" + std::to_string(getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string ReportPath() const { return (dir_ / "report.txt").string(); }

  qysim::DeviceRecord ReadReport(std::string& reason) const {
    std::ifstream in(ReportPath(), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    qysim::DeviceRecord record;
    EXPECT_TRUE(qysim::ParseReport(text.str(), record, reason)) << text.str();
    return record;
  }

  fs::path dir_;
};

TEST_F(DeviceSimTest, WholeUpdateWithProbeAndReopen) {
  SimProcess sim;
  ASSERT_TRUE(sim.Start({"--report", ReportPath(), "--latency", "ERF=50", "--timeout", "20"}));
  PtyClient client;

  // Detection opens, asks and closes; the update opens the port again.
  for (int probe = 0; probe < 2; ++probe) {
    ASSERT_TRUE(client.Open(sim.SlavePath()));
    client.Send("*VER", "");
    EXPECT_EQ(client.Read("\r\n"), "QY Bootloader V2.1\r\n");
    client.Close();
  }
  ASSERT_TRUE(client.Open(sim.SlavePath()));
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

  ASSERT_EQ(sim.Wait(3s), 0) << "the simulator ends after the commit";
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
  SimProcess sim;
  ASSERT_TRUE(sim.Start({"--report", ReportPath(), "--no-firmware-number", "--silent-invalid", "--reply",
                         "VER=QY-X\\r\\n", "--fault", "GCK:not-supported", "--fault", "ADD:nack@2", "--guard",
                         "ABCDEFGHI"}));
  PtyClient client;
  ASSERT_TRUE(client.Open(sim.SlavePath()));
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
  EXPECT_EQ(sim.Wait(0ms), -1);
  client.Send("*UPD", "ABCDEFGHI");
  ASSERT_EQ(sim.Wait(3s), 0);

  std::string reason;
  qysim::DeviceRecord record = ReadReport(reason);
  EXPECT_EQ(reason, "commit");
  EXPECT_EQ(record.invalid, std::vector<std::string>{"xx"});
  ASSERT_EQ(record.guards.size(), 2u);
  EXPECT_FALSE(record.guards[0].committed);
  EXPECT_TRUE(record.guards[1].committed);
}

TEST_F(DeviceSimTest, HangUpInTheMiddleOfAPageClosesTheLine) {
  SimProcess sim;
  ASSERT_TRUE(sim.Start({"--report", ReportPath(), "--fault", "FLA:hangup,bytes=10"}));
  PtyClient client;
  ASSERT_TRUE(client.Open(sim.SlavePath()));
  client.SendPage(0x100, std::string(256, 'z'));
  ASSERT_EQ(sim.Wait(3s), 0);
  EXPECT_FALSE(client.Send("*GCK", "")) << "the line is gone";

  std::string reason;
  qysim::DeviceRecord record = ReadReport(reason);
  EXPECT_EQ(reason, "hangup");
  EXPECT_TRUE(record.hungUp);
  EXPECT_TRUE(record.pages.empty());
}

TEST_F(DeviceSimTest, EndsOnTimeoutOrSignalWithLinkAndReport) {
  const std::string link = (dir_ / "ttyQY").string();
  {
    SimProcess sim;
    ASSERT_TRUE(sim.Start({"--report", ReportPath(), "--link", link, "--timeout", "0.3"}));
    EXPECT_EQ(fs::read_symlink(link).string(), sim.SlavePath());
    PtyClient client;
    ASSERT_TRUE(client.Open(link));
    client.Send("*VER", "");
    EXPECT_EQ(client.Read("\r\n"), "QY Bootloader V2.1\r\n");
    ASSERT_EQ(sim.Wait(3s), 0);
    std::string reason;
    EXPECT_EQ(ReadReport(reason).commands.size(), 1u);
    EXPECT_EQ(reason, "timeout");
    EXPECT_FALSE(fs::exists(fs::symlink_status(link))) << "the link goes with the simulator";
  }
  {
    SimProcess sim;
    ASSERT_TRUE(sim.Start({"--report", ReportPath(), "--keep-serving"}));
    PtyClient client;
    ASSERT_TRUE(client.Open(sim.SlavePath()));
    client.Send("*UPD", QY_COMMIT_GUARD);
    EXPECT_EQ(sim.Wait(200ms), -1) << "keeps serving after the commit";
    sim.Signal(SIGTERM);
    ASSERT_EQ(sim.Wait(3s), 0);
    std::string reason;
    EXPECT_EQ(ReadReport(reason).commits, 1);
    EXPECT_EQ(reason, "signal");
  }
}

TEST_F(DeviceSimTest, RefusesBadOptions) {
  SimProcess sim;
  EXPECT_FALSE(sim.Start({"--fault", "ADD:explode"})) << "no slave path is printed";
  EXPECT_EQ(sim.Wait(3s), 2);
}

}  // namespace

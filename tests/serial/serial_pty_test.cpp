// The serial class on real pseudo-terminals: line settings, exclusive opening, reads.
#include <gtest/gtest.h>
#include <termios.h>

#include <memory>

#include "device_line.h"
#include "left_lines.h"
#include "pty_pair.h"
#include "serial_probe.h"

namespace {

using qytest::ExpectTheDeviceLine;
using qytest::PtyPair;
using qytest::SerialProbe;

class SerialPtyTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(pty.Ok()); }
  void TearDown() override { link.Close(); }

  PtyPair pty;
  SerialProbe link;
};

TEST_F(SerialPtyTest, OpenSetsTheDeviceLineOnTheTerminal) {
  ASSERT_EQ(1, link.Open(pty.SlaveName(), 57600));
  ExpectTheDeviceLine(pty.SlaveSettings());
}

// How another program may have left the line before the link opens it.
using qytest::LeftLine;

class LeftLineTest : public SerialPtyTest, public ::testing::WithParamInterface<LeftLine> {};

TEST_P(LeftLineTest, OpenSetsTheDeviceLineAllTheSame) {
  termios left = pty.SlaveSettings();
  GetParam().leave(left);
  ASSERT_TRUE(pty.SetSlaveSettings(left));
  ASSERT_EQ(1, link.Open(pty.SlaveName(), 57600));
  ExpectTheDeviceLine(pty.SlaveSettings());
  // Bytes pass unchanged: a CR from the device is not made a LF, nor echoed back.
  ASSERT_TRUE(pty.DeviceWrite("ACK\r"));
  ASSERT_TRUE(pty.WaitForHostInput(4));
  std::string reply;
  EXPECT_EQ(1, link.ReadReply(reply, 0));
  EXPECT_EQ("ACK\r", reply);
  EXPECT_EQ("", pty.DeviceReadAvailable());
}

INSTANTIATE_TEST_SUITE_P(
    Lines, LeftLineTest,
    ::testing::ValuesIn(qytest::kLeftLines),
    [](const ::testing::TestParamInfo<LeftLine>& info) { return std::string(info.param.what); });

TEST_F(SerialPtyTest, ReadRightAfterOpeningReturnsNothing) {
  ASSERT_EQ(1, link.Open(pty.SlaveName(), 57600));
  std::string reply = "stale";
  EXPECT_EQ(0, link.ReadReply(reply, 0));
  EXPECT_EQ("", reply);
}

TEST_F(SerialPtyTest, CommandReachesTheDeviceAndTheAnswerComesBack) {
  ASSERT_EQ(1, link.Open(pty.SlaveName(), 57600));
  testing::internal::CaptureStdout();
  link.SendCommand("*ADD", "0001FF", 1);
  EXPECT_EQ("Send command: *ADD\n", testing::internal::GetCapturedStdout());
  EXPECT_EQ("*ADD0001FF", pty.DeviceRead(10));
  ASSERT_TRUE(pty.DeviceWrite("ACK\r\n"));
  ASSERT_TRUE(pty.WaitForHostInput(5));
  std::string reply;
  EXPECT_EQ(1, link.ReadReply(reply, 0));
  EXPECT_EQ("ACK\r\n", reply);
}

TEST_F(SerialPtyTest, AnswerLongerThanTheBufferArrivesOverTwoReads) {
  ASSERT_EQ(1, link.Open(pty.SlaveName(), 57600));
  std::string answer;
  for (int i = 0; i < 3000; ++i) answer += static_cast<char>('A' + i % 26);
  ASSERT_TRUE(pty.DeviceWrite(answer));
  ASSERT_TRUE(pty.WaitForHostInput(answer.size()));
  std::string first;
  std::string second;
  EXPECT_EQ(1, link.ReadReply(first, 0));
  EXPECT_EQ(1, link.ReadReply(second, 0));
  EXPECT_EQ(answer.substr(0, 2048), first);
  EXPECT_EQ(answer.substr(2048), second);
}

TEST_F(SerialPtyTest, OpenOnAnOpenObjectLeavesTheFirstPortUsable) {
  PtyPair other;
  ASSERT_TRUE(other.Ok());
  ASSERT_EQ(1, link.Open(pty.SlaveName(), 57600));
  EXPECT_EQ(0, link.Open(other.SlaveName(), 9600));
  EXPECT_EQ("Port already open", link.m_szError);
  EXPECT_EQ(other.SlaveName(), link.m_szPort);
  EXPECT_EQ(1, link.WriteString("*VER"));
  EXPECT_EQ("*VER", pty.DeviceRead(4));
  const termios t = pty.SlaveSettings();
  EXPECT_EQ(static_cast<speed_t>(B57600), cfgetospeed(&t));
  // The second port was never touched: another object can have it.
  SerialProbe second;
  EXPECT_EQ(1, second.Open(other.SlaveName(), 9600));
  second.Close();
}

// Who holds the port when the link tries to open it.
enum class Holder { OtherProcess, OtherObject };

class HeldPortTest : public SerialPtyTest, public ::testing::WithParamInterface<Holder> {};

TEST_P(HeldPortTest, OpenFailsWithTheTrace) {
  std::unique_ptr<qytest::ForeignHolder> process;
  SerialProbe object;
  if (GetParam() == Holder::OtherProcess) {
    process = std::make_unique<qytest::ForeignHolder>(pty.SlaveName());
    ASSERT_TRUE(process->Holding());
  } else {
    ASSERT_EQ(1, object.Open(pty.SlaveName(), 57600));
  }
  testing::internal::CaptureStdout();
  EXPECT_EQ(0, link.Open(pty.SlaveName(), 57600));
  EXPECT_EQ("Error 5 opening port " + pty.SlaveName() + ": Access is denied.\r\n",
            testing::internal::GetCapturedStdout());
  EXPECT_EQ("Port not open", link.m_szError);
  EXPECT_EQ(0, link.IsOpen());
  object.Close();
}

INSTANTIATE_TEST_SUITE_P(Holders, HeldPortTest,
                         ::testing::Values(Holder::OtherProcess, Holder::OtherObject),
                         [](const ::testing::TestParamInfo<Holder>& info) {
                           return info.param == Holder::OtherProcess ? "OtherProcess"
                                                                     : "OtherObject";
                         });

TEST(SerialMissingPortTest, AbsentPortFailsWithTheSystemText) {
  SerialProbe link;
  testing::internal::CaptureStdout();
  EXPECT_EQ(0, link.Open("ttyQYabsent", 57600));
  EXPECT_EQ("Error 2 opening port ttyQYabsent: The system cannot find the file specified.\r\n",
            testing::internal::GetCapturedStdout());
  EXPECT_EQ("Port not open", link.m_szError);
}

}  // namespace

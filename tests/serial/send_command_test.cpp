// SendCommand and WriteString: what goes on the line, one write at a time, and the pauses,
// on the virtual clock.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "serial_probe.h"

namespace {

using qytest::FakeLinkTest;
using qytest::WritesOf;
using Writes = std::vector<std::string>;

const std::string kPage(256, 'x');
const std::string k15(15, 'z');

struct SendCase {
  const char* what;
  std::string command;
  std::string argument;
  int mode;
  Writes writes;  // "time:bytes", one per WriteFile
  uint64_t endMs;
  int result;
};

class SendCommandTest : public FakeLinkTest, public ::testing::WithParamInterface<SendCase> {};

TEST_P(SendCommandTest, PacesTheBytesAsTheModeSays) {
  const SendCase& c = GetParam();
  link.m_szError = "earlier";
  testing::internal::CaptureStdout();
  const int result = link.SendCommand(c.command, c.argument, c.mode);
  EXPECT_EQ("Send command: " + c.command + "\n", testing::internal::GetCapturedStdout());
  EXPECT_EQ(c.result, result);
  EXPECT_EQ(c.writes, WritesOf(port));
  EXPECT_EQ(c.endMs, clock.Now());
  EXPECT_EQ("earlier", link.m_szError);
}

INSTANTIATE_TEST_SUITE_P(
    Modes, SendCommandTest,
    ::testing::Values(
        // Mode 1: a write per byte, 5 ms after each, 10 ms more after the command.
        SendCase{"VerMode1", "*VER", "", 1, {"0:*", "5:V", "10:E", "15:R"}, 30, 1},
        SendCase{"AddMode1",
                 "*ADD",
                 "00AB00",
                 1,
                 {"0:*", "5:A", "10:D", "15:D", "30:0", "35:0", "40:A", "45:B", "50:0", "55:0"},
                 60,
                 1},
        SendCase{"EmptyMode1", "", "", 1, {}, 10, 0},
        SendCase{"ArgumentOnlyMode1", "", "ab", 1, {"10:a", "15:b"}, 20, 1},
        // Mode 2: the command's bytes only.
        SendCase{"FlaMode2", "*FLA", "ignored", 2, {"0:*", "5:F", "10:L", "15:A"}, 20, 1},
        SendCase{"EmptyMode2", "", "x", 2, {}, 0, 0},
        // Mode 0: each part in one write, then (n + 25) / 10 ms, also for an empty part.
        SendCase{"VerMode0", "*VER", "", 0, {"0:*VER"}, 4, 1},
        SendCase{"EmptyMode0", "", "", 0, {}, 4, 0},
        SendCase{"ErfMode0", "*ERF", " ", 0, {"0:*ERF", "2: "}, 4, 1},
        SendCase{"LongerPartsMode0", "ABCDE", k15, 0, {"0:ABCDE", "3:" + k15}, 7, 1},
        SendCase{"PageMode0", "*FLA", kPage, 0, {"0:*FLA", "2:" + kPage}, 30, 1},
        // Any other mode: nothing.
        SendCase{"Mode3", "*VER", "x", 3, {}, 0, 0},
        SendCase{"NegativeMode", "*VER", "x", -1, {}, 0, 0}),
    [](const ::testing::TestParamInfo<SendCase>& info) { return std::string(info.param.what); });

TEST_F(FakeLinkTest, SendCommandWithoutAPortTracesAndFails) {
  link.Close();
  for (int mode : {0, 1, 2, 3}) {
    SCOPED_TRACE(mode);
    link.m_szError.clear();
    testing::internal::CaptureStdout();
    EXPECT_EQ(0, link.SendCommand("*GFW", "arg", mode));
    EXPECT_EQ("Send command: *GFW\n", testing::internal::GetCapturedStdout());
    EXPECT_EQ("SerialObject: Port not open", link.m_szError);
  }
  EXPECT_TRUE(port.Writes().empty());
  EXPECT_EQ(0u, clock.Now());
}

TEST_F(FakeLinkTest, FailingWritesKeepThePacing) {
  port.SetFailWrites(true);
  link.m_szError = "earlier";
  testing::internal::CaptureStdout();
  EXPECT_EQ(0, link.SendCommand("*VER", "", 0));
  EXPECT_EQ(4u, clock.Now());
  EXPECT_EQ(0, link.SendCommand("*ADD", "000100", 1));  // every byte is still tried
  EXPECT_EQ(4u + 60u, clock.Now());
  testing::internal::GetCapturedStdout();
  EXPECT_EQ("earlier", link.m_szError);
}

TEST_F(FakeLinkTest, WriteStringMakesOneWriteOfTheWholeText) {
  const std::string bytes("\x00\xff*FLA\r\n", 8);
  EXPECT_NE(0, link.WriteString(bytes));
  EXPECT_NE(0, link.WriteString(""));  // a write of no bytes
  const std::vector<qyfake::WriteRecord> writes = port.Writes();
  ASSERT_EQ(2u, writes.size());
  EXPECT_EQ(bytes, writes[0].bytes);
  EXPECT_EQ("", writes[1].bytes);
  EXPECT_EQ(0u, clock.Now());

  port.SetFailWrites(true);
  EXPECT_EQ(0, link.WriteString("x"));
  link.Close();
  EXPECT_EQ(0, link.WriteString("x"));
  EXPECT_EQ("Port not open", link.m_szError);
}

}  // namespace

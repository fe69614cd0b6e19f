// ReadReply: one read after the delay, of what has arrived by then, on the virtual clock.
#include <gtest/gtest.h>

#include <string>

#include "serial_probe.h"

namespace {

using qytest::FakeLinkTest;

TEST_F(FakeLinkTest, NothingArrivedGivesZeroAfterTheDelay) {
  link.m_szRx = "previous";
  std::string reply = "stale";
  EXPECT_EQ(0, link.ReadReply(reply, 200));
  EXPECT_EQ("", reply);
  EXPECT_EQ("previous", link.m_szRx);
  EXPECT_EQ(200u, clock.Now());
  EXPECT_EQ("", link.m_szError);
}

TEST_F(FakeLinkTest, OnlyWhatHasArrivedWhenTheDelayEndsIsRead) {
  port.Deliver(150, "ACK");
  std::string reply;
  EXPECT_EQ(0, link.ReadReply(reply, 100));
  EXPECT_EQ(1, link.ReadReply(reply, 100));
  EXPECT_EQ("ACK", reply);
  EXPECT_EQ("ACK", link.m_szRx);
  EXPECT_EQ(200u, clock.Now());
}

TEST_F(FakeLinkTest, DelayZeroReadsWhatIsQueuedWithoutPausing) {
  port.Deliver(0, "QY 1.00");
  std::string reply;
  EXPECT_EQ(1, link.ReadReply(reply, 0));
  EXPECT_EQ("QY 1.00", reply);
  EXPECT_EQ(0u, clock.Now());
}

TEST_F(FakeLinkTest, LateAnswerHeadsTheNextReply) {
  testing::internal::CaptureStdout();
  link.SendCommand("*GFW", "", 1);  // ends at 30
  port.Deliver(280, "730418");      // too late for the read at 230
  std::string reply;
  EXPECT_EQ(0, link.ReadReply(reply, 200));
  link.SendCommand("*VER", "", 1);  // 230 to 260
  port.Deliver(300, "QY");
  EXPECT_EQ(1, link.ReadReply(reply, 200));
  testing::internal::GetCapturedStdout();
  EXPECT_EQ("730418QY", reply);
  EXPECT_EQ(460u, clock.Now());
}

TEST_F(FakeLinkTest, ReadTakesAtMost2048BytesAndLeavesTheRestQueued) {
  std::string answer;
  for (int i = 0; i < 3000; ++i) answer += static_cast<char>('a' + i % 26);
  port.Deliver(0, answer);
  std::string reply;
  EXPECT_EQ(1, link.ReadReply(reply, 0));
  EXPECT_EQ(answer.substr(0, 2048), reply);  // all 2048 bytes as text, none dropped
  EXPECT_EQ(952u, port.Queued());
  EXPECT_EQ(1, link.ReadReply(reply, 0));
  EXPECT_EQ(answer.substr(2048), reply);
}

TEST_F(FakeLinkTest, ExactlyFullBufferIsTextToItsLastByte) {
  const std::string answer(2048, 'F');
  port.Deliver(0, answer);
  std::string reply;
  EXPECT_EQ(1, link.ReadReply(reply, 0));
  EXPECT_EQ(answer, reply);
}

TEST_F(FakeLinkTest, ZeroByteEndsTheText) {
  port.Deliver(0, std::string("AB\0CD", 5));
  std::string reply;
  EXPECT_EQ(1, link.ReadReply(reply, 0));
  EXPECT_EQ("AB", reply);
  EXPECT_EQ("AB", link.m_szRx);
  EXPECT_EQ(0u, port.Queued());  // the bytes after the zero were read too
  EXPECT_EQ(0, link.ReadReply(reply, 0));

  port.Deliver(0, std::string("\0XY", 3));
  link.m_szRx = "previous";
  EXPECT_EQ(1, link.ReadReply(reply, 0));  // bytes came, the text is empty
  EXPECT_EQ("", reply);
  EXPECT_EQ("", link.m_szRx);
}

TEST_F(FakeLinkTest, ReadReplyWithoutAPortStillPauses) {
  link.Close();
  link.m_szRx = "previous";
  std::string reply = "stale";
  EXPECT_EQ(0, link.ReadReply(reply, 500));
  EXPECT_EQ("", reply);
  EXPECT_EQ("previous", link.m_szRx);
  EXPECT_EQ("", link.m_szError);
  EXPECT_EQ(500u, clock.Now());
}

}  // namespace

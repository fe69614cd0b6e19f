// SendLine, the waiting reads, Receive, TakeRx and ReadRaw, on the virtual clock.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "serial_probe.h"

namespace {

using qytest::FakeLinkTest;
using qytest::WritesOf;
using Writes = std::vector<std::string>;

// One SendLine case: the line, its mode and pause, the writes the fake should log as "time:bytes",
// the clock reading at the end, the result and the error text left behind.
struct LineCase {
  const char* what;
  std::string line;
  int mode;
  int pause;
  Writes writes;
  uint64_t endMs;
  int result;
  std::string error;
};

class SendLineTest : public FakeLinkTest, public ::testing::WithParamInterface<LineCase> {};

// WritesOf tags each write with the virtual time it happened, so the pauses between pieces show up
// directly in the expected list.
TEST_P(SendLineTest, SendsInPiecesOrWhole) {
  const LineCase& c = GetParam();
  EXPECT_EQ(c.result, link.SendLine(c.line, c.mode, c.pause));
  EXPECT_EQ(c.writes, WritesOf(port));
  EXPECT_EQ(c.endMs, clock.Now());
  EXPECT_EQ(c.error, link.m_szError);
}

const std::string kModeError = "SendLine error: Mode not supported";

// Mode 0 writes two characters at a time and pauses after each piece: "abcde" goes out as ab, cd,
// e at 0, 20 and 40 ms, and the clock ends at 60. Mode 1 writes the whole line without pausing. An
// empty line writes nothing and returns 0, and any mode other than 0 or 1 sets kModeError and
// sends nothing.
INSTANTIATE_TEST_SUITE_P(
    Cases, SendLineTest,
    ::testing::Values(LineCase{"PiecesOfTwo", "abcde", 0, 20, {"0:ab", "20:cd", "40:e"}, 60, 1, ""},
                      LineCase{"EmptyInPieces", "", 0, 20, {}, 0, 0, ""},
                      LineCase{"Whole", "hello", 1, 20, {"0:hello"}, 0, 1, ""},
                      LineCase{"EmptyWhole", "", 1, 20, {}, 0, 0, ""},
                      LineCase{"ModeTwo", "", 2, 20, {}, 0, 0, kModeError},
                      LineCase{"NegativeMode", "abc", -1, 20, {}, 0, 0, kModeError}),
    [](const ::testing::TestParamInfo<LineCase>& info) { return std::string(info.param.what); });

// With the port closed every write fails, but each of the three pieces still gets its 20 ms pause,
// so the clock reaches 60 and the error text reads "Port not open".
TEST_F(FakeLinkTest, SendLineWithoutAPortStillPausesAfterEachPiece) {
  link.Close();
  EXPECT_EQ(0, link.SendLine("abcde", 0, 20));
  EXPECT_EQ(60u, clock.Now());
  EXPECT_EQ("Port not open", link.m_szError);
}

// A line written in full gives a nonzero result; once the fake refuses every write, the result is
// 0.
TEST_F(FakeLinkTest, SendLineGivesSuccessWhenAnyPieceWentOut) {
  EXPECT_NE(0, link.SendLine("ab", 0, 1));
  port.SetFailWrites(true);
  EXPECT_EQ(0, link.SendLine("abcd", 0, 1));
}

// "AC" and "K" arrive for two consecutive 1 ms tries after a 100 ms first delay.
class SplitAnswerTest : public FakeLinkTest {
 protected:
  void SetUp() override {
    FakeLinkTest::SetUp();
    port.Deliver(101, "AC");
    port.Deliver(102, "K");
  }
};

// WaitReply collects chunks into reply until the text appears: "AC" at 101 ms does not hold "ACK",
// but adding "K" at 102 does, so it returns 1 there. The old "stale" value is dropped, and m_szRx
// holds only the last chunk.
TEST_F(SplitAnswerTest, WaitReplyFindsTextSplitOverTwoReads) {
  std::string reply = "stale";
  EXPECT_EQ(1, link.WaitReply(reply, 100, "ACK", 5));
  EXPECT_EQ("ACK", reply);
  EXPECT_EQ(102u, clock.Now());  // stopped at the second try
  EXPECT_EQ("K", link.m_szRx);   // the last chunk read
}

// WaitReceive looks for the text in each chunk on its own, so the split "ACK" is never found and
// all five 1 ms tries run to 105 ms, yet m_szRx ends up with both chunks joined.
TEST_F(SplitAnswerTest, WaitReceiveDoesNotButGathersBothChunks) {
  EXPECT_EQ(0, link.WaitReceive(100, "ACK", 5));
  EXPECT_EQ("ACK", link.m_szRx);
  EXPECT_EQ(105u, clock.Now());              // all five tries
  EXPECT_EQ(1, link.WaitReceive(0, "", 1));  // an empty text is in any chunk
}

// A try count of zero or below does no read at all: only the first delay passes, the queued "X"
// stays unread, and reply is still emptied.
TEST_F(FakeLinkTest, WaitReplyWithNoTryOnlyPauses) {
  port.Deliver(0, "X");
  std::string reply = "stale";
  EXPECT_EQ(0, link.WaitReply(reply, 50, "X", 0));
  EXPECT_EQ("", reply);
  EXPECT_EQ(50u, clock.Now());
  EXPECT_EQ(1u, port.Queued());
  EXPECT_EQ(0, link.WaitReply(reply, 0, "X", -3));
  EXPECT_EQ(1u, port.Queued());
}

// An empty search text matches the first read, so a single 1 ms try after the 10 ms delay ends at
// 11 ms with everything queued.
TEST_F(FakeLinkTest, WaitReplyForAnEmptyTextMakesOneRead) {
  port.Deliver(0, "abc");
  std::string reply;
  EXPECT_EQ(1, link.WaitReply(reply, 10, "", 4));
  EXPECT_EQ("abc", reply);
  EXPECT_EQ(11u, clock.Now());
}

// Three empty tries after the 20 ms delay end at 23 ms, and m_szRx is left as it was.
TEST_F(FakeLinkTest, WaitReceiveKeepsTheOldTextWhenNothingCame) {
  link.m_szRx = "keep";
  EXPECT_EQ(0, link.WaitReceive(20, "ACK", 3));
  EXPECT_EQ("keep", link.m_szRx);
  EXPECT_EQ(23u, clock.Now());
}

// "ACK" becomes readable on the third 1 ms try; m_szRx is replaced by that chunk, not appended to
// "old".
TEST_F(FakeLinkTest, WaitReceiveReplacesTheOldTextWithTheFirstChunk) {
  link.m_szRx = "old";
  port.Deliver(3, "ACK");
  EXPECT_EQ(1, link.WaitReceive(0, "ACK", 5));
  EXPECT_EQ("ACK", link.m_szRx);
  EXPECT_EQ(3u, clock.Now());
}

// Receive sits out its whole delay even though data is already waiting, then reads once; the
// second call clears m_szRx before it finds nothing.
TEST_F(FakeLinkTest, ReceiveEmptiesTheTextBeforeItReads) {
  port.Deliver(0, "abc");
  EXPECT_EQ(1, link.Receive(100));
  EXPECT_EQ("abc", link.m_szRx);
  EXPECT_EQ(100u, clock.Now());
  EXPECT_EQ(0, link.Receive(100));
  EXPECT_EQ("", link.m_szRx);
}

// With m_szRx empty, TakeRx returns 0 and does not touch the out string; the second argument
// decides whether m_szRx is cleared after the copy.
TEST_F(FakeLinkTest, TakeRxHandsOutTheTextAndClearsOnRequest) {
  std::string out = "untouched";
  EXPECT_EQ(0, link.TakeRx(out, 1));
  EXPECT_EQ("untouched", out);
  link.m_szRx = "QY";
  EXPECT_EQ(1, link.TakeRx(out, 0));
  EXPECT_EQ("QY", out);
  EXPECT_EQ("QY", link.m_szRx);
  out.clear();
  EXPECT_EQ(1, link.TakeRx(out, 1));
  EXPECT_EQ("QY", out);
  EXPECT_EQ("", link.m_szRx);
}

// ReadRaw passes NUL and 0xFF through untouched, with or without an OVERLAPPED, and takes no
// virtual time: a 2-byte limit gets the first 2 of the 4 bytes and the next call gets the rest.
// Once the port is closed it returns false.
TEST_F(FakeLinkTest, ReadRawPassesEveryByteOn) {
  port.Deliver(0, std::string("A\0B\xff", 4));
  char buffer[16] = {};
  DWORD read = 0;
  OVERLAPPED overlapped{};
  EXPECT_TRUE(link.ReadRaw(buffer, 2, &read, &overlapped));
  EXPECT_EQ(2u, read);
  EXPECT_TRUE(link.ReadRaw(buffer + 2, sizeof(buffer) - 2, &read, NULL));
  EXPECT_EQ(2u, read);
  EXPECT_EQ(std::string("A\0B\xff", 4), std::string(buffer, 4));
  EXPECT_EQ(0u, clock.Now());
  link.Close();
  EXPECT_FALSE(link.ReadRaw(buffer, sizeof(buffer), &read, NULL));
}

}  // namespace

// The polling thread, on the real clock: no assertion here depends on how long anything
// takes, only on what happens in which order.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "qytest/wait_until.h"
#include "serial_probe.h"

namespace {

using qytest::SerialProbe;

// Delivers text and waits until the polling thread has handed it over. Each pass replaces
// the text of the pass before, so a test thread that a loaded machine keeps off the
// processor for a pass can miss one; once the port has been read dry and nothing was
// taken, the text is offered again, for up to ten seconds in all.
std::string OfferUntilTaken(qyfake::FakePort& port, SerialProbe& link, const std::string& text) {
  std::string out;
  qytest::WaitUntil(
      [&] {
        if (link.TakeRx(out, 1)) return true;
        if (port.Queued() == 0) port.Deliver(0, text);
        return false;
      },
      std::chrono::seconds(10), std::chrono::milliseconds(5));
  return out;
}

class PollingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    qyfake::RegisterFakePort("COM5", port);
    link.m_nPollDelay = 10;
  }
  void TearDown() override {
    link.Close();
    qyfake::UnregisterAllFakePorts();
  }

  qyfake::FakePort port;
  SerialProbe link;
};

TEST_F(PollingTest, ThreadHandsOverWhatArrivesUntilStopped) {
  ASSERT_EQ(1, link.Open("COM5", 57600));
  port.Deliver(0, "first");
  testing::internal::CaptureStdout();
  link.StartListening();
  EXPECT_EQ(1, link.m_bListen.load());
  EXPECT_EQ("first", OfferUntilTaken(port, link, "first"));
  EXPECT_EQ("second", OfferUntilTaken(port, link, "second"));

  link.StopListening();  // returns at once; the thread ends after its pass
  EXPECT_EQ(0, link.m_bListen.load());
  EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(link.m_hThread, 5000));
  EXPECT_EQ(1, link.IsOpen());
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_THAT(out, ::testing::MatchesRegex("Thread inside [0-9]+ \n"));
}

TEST_F(PollingTest, CloseWaitsForThePassAndEndsTheThread) {
  ASSERT_EQ(1, link.Open("COM5", 57600));
  testing::internal::CaptureStdout();
  link.StartListening();
  EXPECT_EQ("data", OfferUntilTaken(port, link, "data"));
  EXPECT_EQ(1, link.Close());
  EXPECT_FALSE(port.IsOpen());
  EXPECT_EQ(0, link.m_bListen.load());
  EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(link.m_hThread, 5000));
  testing::internal::GetCapturedStdout();
  // Reopened at once, the port is not read by the thread of before.
  ASSERT_EQ(1, link.OpenPort());
  port.Deliver(0, "kept");
  std::string reply;
  EXPECT_EQ(1, link.ReadReply(reply, 0));
  EXPECT_EQ("kept", reply);
}

TEST_F(PollingTest, ThreadStartedWithoutAPortTracesAndEnds) {
  testing::internal::CaptureStdout();
  link.StartListening();
  EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(link.m_hThread, 5000));
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_THAT(out, ::testing::MatchesRegex("Thread inside [0-9]+ \n"));
}

TEST_F(PollingTest, StartingAgainReplacesTheEarlierThread) {
  ASSERT_EQ(1, link.Open("COM5", 57600));
  testing::internal::CaptureStdout();
  link.StartListening();
  HANDLE first = link.m_hThread;
  link.StartListening();
  EXPECT_NE(first, link.m_hThread);
  EXPECT_EQ(WAIT_FAILED, WaitForSingleObject(first, 0));  // ended and released
  EXPECT_EQ("again", OfferUntilTaken(port, link, "again"));
  link.StopListening();
  testing::internal::GetCapturedStdout();
}

TEST(PollingThreadTest, ProcedureWithoutAPortReturnsAtOnce) {
  SerialProbe link;
  testing::internal::CaptureStdout();
  EXPECT_EQ(0u, lirn::SerialObject::ListenThread(&link));
  EXPECT_EQ("Thread inside " + std::to_string(GetCurrentThreadId()) + " \n",
            testing::internal::GetCapturedStdout());
}

TEST(PollingThreadTest, DestroyingTheObjectEndsItsThreadFirst) {
  qyfake::FakePort port;
  qyfake::RegisterFakePort("COM6", port);
  HANDLE handle = INVALID_HANDLE_VALUE;
  testing::internal::CaptureStdout();
  {
    SerialProbe link;
    ASSERT_EQ(1, link.Open("COM6", 57600));
    handle = link.GetHandle();
    link.StartListening();
  }  // the port stays open, as destruction leaves it
  testing::internal::GetCapturedStdout();
  EXPECT_TRUE(port.IsOpen());
  EXPECT_TRUE(CloseHandle(handle));
  qyfake::UnregisterAllFakePorts();
}

}  // namespace

// The polling thread on a pseudo-terminal whose line goes while it polls: its reads end,
// the owner's calls and Close return, and nothing spins meanwhile.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <tuple>

#include "cpu_time.h"
#include "line_end.h"
#include "pending_call.h"
#include "pty_pair.h"
#include "serial_probe.h"

namespace {

using qytest::LineEnd;
using qytest::PendingCall;
using qytest::SerialProbe;
using namespace std::chrono_literals;

// The read time-outs the polling thread's reads run under: those the link sets when it
// opens, and two forms that wait (another program's handle, or a later change).
struct PollForm {
  const char* what;
  COMMTIMEOUTS timeouts;
};

void PrintTo(const PollForm& form, std::ostream* os) { *os << form.what; }

const PollForm kPollForms[] = {
    {"AsOpened", {MAXDWORD, 0, 0, 10, 1000}},
    {"FullCount", {0, 0, 0, 10, 1000}},
    {"TotalConstant", {0, 0, 60000, 10, 1000}},
};

// Long enough for a spinning thread to show; nothing in the test waits for it to pass.
constexpr auto kWatch = 500ms;

class PollingLineGoneTest : public ::testing::TestWithParam<std::tuple<PollForm, LineEnd>> {
 protected:
  void SetUp() override { ASSERT_TRUE(pty.Ok()); }
  void TearDown() override {
    // A link whose thread never ended is left as it is: destroying it would wait for ever.
    if (stuck) link.release();
  }

  qytest::PtyPair pty;
  std::unique_ptr<SerialProbe> link = std::make_unique<SerialProbe>();
  bool stuck = false;
};

TEST_P(PollingLineGoneTest, CallsAndCloseReturnAndNothingSpins) {
  COMMTIMEOUTS timeouts = std::get<0>(GetParam()).timeouts;
  const LineEnd end = std::get<1>(GetParam());
  if (!qytest::CanEndLine(end)) GTEST_SKIP() << qytest::kCannotHangUp;
  ASSERT_EQ(1, link->Open(pty.SlaveName(), 57600));
  ASSERT_TRUE(SetCommTimeouts(link->GetHandle(), &timeouts));
  link->m_nPollDelay = 10;
  testing::internal::CaptureStdout();
  link->StartListening();

  ASSERT_TRUE(qytest::EndLine(pty, end));
  const auto cpuBefore = qytest::ProcessCpuTime();
  std::this_thread::sleep_for(kWatch);
  const auto cpuUsed = qytest::ProcessCpuTime() - cpuBefore;
  testing::internal::GetCapturedStdout();
  EXPECT_LT(cpuUsed, kWatch / 4) << "the process spins on the line that went";

  // The owner's calls on the link, which the polling thread shares, return.
  SerialProbe* owner = link.get();
  auto replied = std::make_shared<int>(-1);
  PendingCall reply([owner, replied] {
    std::string text;
    *replied = owner->ReadReply(text, 0);
  });
  if (!reply.WaitUntilReturned()) {
    stuck = true;
    FAIL() << "ReadReply did not return";
  }
  EXPECT_EQ(0, *replied);
  EXPECT_EQ(0, link->WriteString("*VER"));

  auto closed = std::make_shared<int>(-1);
  PendingCall close([owner, closed] { *closed = owner->Close(); });
  if (!close.WaitUntilReturned()) {
    stuck = true;
    FAIL() << "Close did not return";
  }
  EXPECT_EQ(1, *closed);
  EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(link->m_hThread, 10000));
}

INSTANTIATE_TEST_SUITE_P(
    Forms, PollingLineGoneTest,
    ::testing::Combine(::testing::ValuesIn(kPollForms), ::testing::ValuesIn(qytest::kLineEnds)),
    [](const ::testing::TestParamInfo<std::tuple<PollForm, LineEnd>>& info) {
      return std::get<0>(info.param).what + qytest::LineEndName(std::get<1>(info.param));
    });

}  // namespace

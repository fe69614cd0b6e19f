// The polling thread on a pseudo-terminal whose line goes while it polls: its reads end,
// the owner's calls and Close return, and nothing spins meanwhile.
#include <gtest/gtest.h>

#include <sys/types.h>

#include <chrono>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <tuple>

#include "cpu_time.h"
#include "line_end.h"
#include "pending_call.h"
#include "pty_pair.h"
#include "qytest/wait_until.h"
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

// Times the threads under test go to sleep after the line went: several polling passes,
// each with its two pauses, long enough for a thread that spins to show.
constexpr long kSleeps = 12;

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
  const std::set<pid_t> before = qytest::ThreadIds();
  link->StartListening();
  // The polling thread, and any helper thread a sanitizer starts with it.
  const std::set<pid_t> underTest = qytest::ThreadsSince(before);

  ASSERT_TRUE(qytest::EndLine(pty, end));
  const qytest::ThreadUse atEnd = qytest::UseOf(underTest);
  const auto start = std::chrono::steady_clock::now();
  const bool slept = qytest::WaitUntil([&] { return qytest::UseOf(underTest).sleeps - atEnd.sleeps >= kSleeps; }, 10s);
  const auto watched = std::chrono::steady_clock::now() - start;
  const auto cpuUsed = qytest::UseOf(underTest).cpu - atEnd.cpu;
  testing::internal::GetCapturedStdout();
  ASSERT_FALSE(underTest.empty()) << "no polling thread";
  EXPECT_TRUE(slept) << "the polling thread no longer pauses";
  EXPECT_LT(cpuUsed, watched / 4) << "the polling thread spins on the line that went";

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

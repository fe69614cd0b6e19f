// ReadFile, WriteFile and the line settings on a pseudo-terminal whose line goes: hung up,
// as when a USB adapter is pulled out, or closed at the device's end. Every call, waiting
// or not, ends at once with ERROR_BAD_COMMAND.
#include <gtest/gtest.h>
#include <windows.h>

#include <memory>
#include <ostream>
#include <string>
#include <tuple>

#include "line_end.h"
#include "opened_pty.h"
#include "pending_call.h"

namespace {

using qytest::LineEnd;
using qytest::PendingCall;

struct ReadForm {
  const char* what;
  COMMTIMEOUTS timeouts;
  bool waits;  // a read on an idle line waits
};

void PrintTo(const ReadForm& form, std::ostream* os) { *os << form.what; }

const ReadForm kReadForms[] = {
    {"AtOnce", {MAXDWORD, 0, 0, 0, 0}, false},
    {"FullCount", {0, 0, 0, 0, 0}, true},
    {"TotalConstant", {0, 0, 60000, 0, 0}, true},
    {"TotalMultiplier", {0, 1000, 0, 0, 0}, true},
};

// What a call gave, filled on the call's own thread.
struct Outcome {
  BOOL ok = TRUE;
  DWORD error = 0;
  DWORD count = 12345;
};

// A call on the line that has gone: FALSE with the device error, nothing moved.
void ExpectFailedWithNothing(const Outcome& out) {
  EXPECT_FALSE(out.ok);
  EXPECT_EQ(static_cast<DWORD>(ERROR_BAD_COMMAND), out.error);
  EXPECT_EQ(0u, out.count);
}

std::unique_ptr<PendingCall> StartRead(HANDLE handle, DWORD count, std::shared_ptr<Outcome> out) {
  return std::make_unique<PendingCall>([handle, count, out] {
    std::string buffer(count, '\0');
    out->ok = ReadFile(handle, buffer.data(), count, &out->count, NULL);
    out->error = GetLastError();
  });
}

std::unique_ptr<PendingCall> StartWrite(HANDLE handle, DWORD count, std::shared_ptr<Outcome> out) {
  return std::make_unique<PendingCall>([handle, count, out] {
    const std::string bytes(count, 'w');
    out->ok = WriteFile(handle, bytes.data(), count, &out->count, NULL);
    out->error = GetLastError();
  });
}

class LineGoneTest : public qytest::RawLinePtyTest {
 protected:
  // A read on the line that has gone returns, and fails.
  void ExpectReadFails(const char* when) {
    SCOPED_TRACE(when);
    auto out = std::make_shared<Outcome>();
    std::unique_ptr<PendingCall> read = StartRead(handle, 64, out);
    ASSERT_TRUE(read->WaitUntilReturned()) << "ReadFile did not return";
    ExpectFailedWithNothing(*out);
  }
};

class ReadLineGoneTest : public LineGoneTest,
                         public ::testing::WithParamInterface<std::tuple<ReadForm, LineEnd>> {};

TEST_P(ReadLineGoneTest, EveryCallEndsAtOnceWithTheDeviceError) {
  const ReadForm& form = std::get<0>(GetParam());
  const LineEnd end = std::get<1>(GetParam());
  if (!qytest::CanEndLine(end)) GTEST_SKIP() << qytest::kCannotHangUp;
  COMMTIMEOUTS timeouts = form.timeouts;
  ASSERT_TRUE(SetCommTimeouts(handle, &timeouts));

  // A read that waits is under way when the line goes.
  auto waitingOut = std::make_shared<Outcome>();
  std::unique_ptr<PendingCall> waiting;
  if (form.waits) {
    waiting = StartRead(handle, 64, waitingOut);
    ASSERT_TRUE(waiting->WaitUntilAsleep()) << "the read does not wait for the device";
  }
  ASSERT_TRUE(qytest::EndLine(pty, end));
  if (waiting) {
    ASSERT_TRUE(waiting->WaitUntilReturned()) << "the waiting ReadFile did not return";
    ExpectFailedWithNothing(*waitingOut);
  }

  ExpectReadFails("a read after the line went");
  auto writeOut = std::make_shared<Outcome>();
  std::unique_ptr<PendingCall> write = StartWrite(handle, 4, writeOut);
  ASSERT_TRUE(write->WaitUntilReturned()) << "WriteFile did not return";
  ExpectFailedWithNothing(*writeOut);
  DCB dcb{};
  EXPECT_FALSE(GetCommState(handle, &dcb));
  EXPECT_EQ(static_cast<DWORD>(ERROR_BAD_COMMAND), GetLastError());
}

INSTANTIATE_TEST_SUITE_P(
    Forms, ReadLineGoneTest,
    ::testing::Combine(::testing::ValuesIn(kReadForms), ::testing::ValuesIn(qytest::kLineEnds)),
    [](const ::testing::TestParamInfo<std::tuple<ReadForm, LineEnd>>& info) {
      return std::get<0>(info.param).what + qytest::LineEndName(std::get<1>(info.param));
    });

class WriteLineGoneTest : public LineGoneTest,
                          public ::testing::WithParamInterface<std::tuple<DWORD, LineEnd>> {};

// A write that waits for room in a line the device does not drain ends with the count
// that went out before.
TEST_P(WriteLineGoneTest, WaitingWriteEndsWithWhatWentOut) {
  const DWORD bound = std::get<0>(GetParam());
  const LineEnd end = std::get<1>(GetParam());
  if (!qytest::CanEndLine(end)) GTEST_SKIP() << qytest::kCannotHangUp;
  COMMTIMEOUTS timeouts{MAXDWORD, 0, 0, 0, bound};
  ASSERT_TRUE(SetCommTimeouts(handle, &timeouts));
  constexpr DWORD kMore = 1 << 20;  // more than a pseudo-terminal holds
  auto out = std::make_shared<Outcome>();
  std::unique_ptr<PendingCall> write = StartWrite(handle, kMore, out);
  ASSERT_TRUE(write->WaitUntilAsleep()) << "the write does not wait for room";
  ASSERT_TRUE(qytest::EndLine(pty, end));
  ASSERT_TRUE(write->WaitUntilReturned()) << "the waiting WriteFile did not return";
  EXPECT_FALSE(out->ok);
  EXPECT_EQ(static_cast<DWORD>(ERROR_BAD_COMMAND), out->error);
  EXPECT_GT(out->count, 0u);
  EXPECT_LT(out->count, kMore);
  ExpectReadFails("a read after the write");
}

INSTANTIATE_TEST_SUITE_P(
    Bounds, WriteLineGoneTest,
    ::testing::Combine(::testing::Values(DWORD{0}, DWORD{60000}),
                       ::testing::ValuesIn(qytest::kLineEnds)),
    [](const ::testing::TestParamInfo<std::tuple<DWORD, LineEnd>>& info) {
      return (std::get<0>(info.param) == 0 ? "Unbounded" : "Bounded") +
             qytest::LineEndName(std::get<1>(info.param));
    });

TEST_F(LineGoneTest, BytesReadBeforeTheLineWentAreHandedOverFirst) {
  COMMTIMEOUTS timeouts{0, 0, 0, 0, 0};
  ASSERT_TRUE(SetCommTimeouts(handle, &timeouts));
  ASSERT_TRUE(pty.DeviceWrite("AC"));
  ASSERT_TRUE(pty.WaitForHostInput(2));
  auto out = std::make_shared<Outcome>();
  std::unique_ptr<PendingCall> read = std::make_unique<PendingCall>([h = handle, out] {
    char buffer[8] = {};
    out->ok = ReadFile(h, buffer, sizeof(buffer), &out->count, NULL);
    out->error = std::string(buffer, out->count) == "AC" ? 0 : 1;
  });
  ASSERT_TRUE(read->WaitUntilAsleep()) << "the read does not wait for the rest";
  pty.CloseDevice();
  ASSERT_TRUE(read->WaitUntilReturned()) << "the waiting ReadFile did not return";
  EXPECT_TRUE(out->ok);
  EXPECT_EQ(2u, out->count);
  EXPECT_EQ(0u, out->error) << "the bytes differ";
  ExpectReadFails("the read after");
}

}  // namespace

// SetCommState and SetCommTimeouts refusals, which the serial class does not look at,
// are written to standard error: the first of each kind in the process, with its error.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "opened_pty.h"

namespace {

void RefuseSpeed(HANDLE port) {
  DCB dcb{};
  GetCommState(port, &dcb);
  dcb.BaudRate = 12345;
  SetCommState(port, &dcb);
}

void RefuseDsrFlow(HANDLE port) {
  DCB dcb{};
  GetCommState(port, &dcb);
  dcb.fOutxDsrFlow = 1;
  SetCommState(port, &dcb);
}

void AcceptState(HANDLE port) {
  DCB dcb{};
  GetCommState(port, &dcb);
  dcb.BaudRate = CBR_57600;
  SetCommState(port, &dcb);
}

void RefuseIntervalTimeouts(HANDLE port) {
  COMMTIMEOUTS timeouts{10, 0, 0, 0, 0};
  SetCommTimeouts(port, &timeouts);
}

void AcceptTimeouts(HANDLE port) {
  COMMTIMEOUTS timeouts{MAXDWORD, 0, 0, 10, 1000};
  SetCommTimeouts(port, &timeouts);
}

void RefuseClosedHandle(HANDLE) {
  DCB dcb{};
  SetCommState(NULL, &dcb);
}

constexpr const char kSpeedTrace[] = "SetCommState failed with error 87: The parameter is incorrect.\n";
constexpr const char kTimeoutsTrace[] =
    "SetCommTimeouts failed with error 120: This function is not supported on this system.\n";

struct TraceCase {
  const char* name;
  std::vector<void (*)(HANDLE)> calls;  // in this order, in a process of their own
  std::string trace;                    // all that standard error then holds
};

void PrintTo(const TraceCase& c, std::ostream* os) { *os << c.name; }

class RefusalTraceTest : public qytest::OpenedPtyTest, public ::testing::WithParamInterface<TraceCase> {};

TEST_P(RefusalTraceTest, FirstRefusalOfEachCallIsTraced) {
  // Each case needs a process where nothing was refused yet: the child runs it afresh.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        for (void (*call)(HANDLE) : GetParam().calls) call(handle);
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), ::testing::Eq(GetParam().trace));
}

INSTANTIATE_TEST_SUITE_P(
    Calls, RefusalTraceTest,
    ::testing::Values(
        TraceCase{"AcceptedCallsTraceNothing", {AcceptState, AcceptTimeouts, AcceptState}, ""},
        TraceCase{"RepeatedRefusalTracedOnce", {RefuseSpeed, RefuseSpeed, AcceptState, RefuseSpeed}, kSpeedTrace},
        TraceCase{"OnlyTheFirstReasonIsTraced",
                  {RefuseDsrFlow, RefuseSpeed},
                  "SetCommState failed with error 50: The request is not supported.\n"},
        TraceCase{"ClosedHandle", {RefuseClosedHandle}, "SetCommState failed with error 6: The handle is invalid.\n"},
        TraceCase{"Timeouts", {RefuseIntervalTimeouts, RefuseIntervalTimeouts}, kTimeoutsTrace},
        TraceCase{"EachCallOnce",
                  {RefuseIntervalTimeouts, RefuseSpeed, RefuseIntervalTimeouts, RefuseSpeed},
                  std::string(kTimeoutsTrace) + kSpeedTrace}),
    [](const ::testing::TestParamInfo<TraceCase>& info) { return std::string(info.param.name); });

}  // namespace

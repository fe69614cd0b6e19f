// Calls the layer answers otherwise than asked (a Save dialog, a thread priority) do what
// they can and say so on standard error, once per process for each call.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <future>
#include <string>
#include <vector>

#include <afxdlgs.h>

#include "test_app.h"

namespace {

constexpr int kAboveNormal = 1;  // a priority the program never asks for

// Each gives whether the call came back as it must.
bool SaveDialog() {
  qymfc::test::ClearEvents();
  CFileDialog save(FALSE, "txt", "firmware", 0, nullptr, nullptr, 0, TRUE);
  return save.DoModal() == IDCANCEL && EventsOf(EventKind::kFileDialog).empty();
}

bool OpenDialogCancelled() {
  qymfc::test::ClearEvents();
  CFileDialog open(TRUE, "txt", "firmware", 0, nullptr, nullptr, 0, TRUE);
  return open.DoModal() == IDCANCEL && EventsOf(EventKind::kFileDialog).size() == 1;
}

UINT Fulfil(LPVOID done) {
  static_cast<std::promise<void>*>(done)->set_value();
  return 0;
}

bool ThreadRuns(int priority) {
  std::promise<void> done;
  std::future<void> ran = done.get_future();
  if (!AfxBeginThread(Fulfil, &done, priority)) return false;
  return ran.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
}

bool AboveNormalThread() { return ThreadRuns(kAboveNormal); }
bool NormalThread() { return ThreadRuns(THREAD_PRIORITY_NORMAL); }

constexpr const char kSaveTrace[] = "CFileDialog: the Save dialog is not supported; it answers as cancelled\n";
constexpr const char kPriorityTrace[] =
    "AfxBeginThread: thread priority 1 is not supported; the thread runs at normal priority\n";

struct TraceCase {
  const char* name;
  std::vector<bool (*)()> calls;  // in this order, in a process of their own
  std::string trace;              // all that standard error then holds
};

void PrintTo(const TraceCase& c, std::ostream* os) { *os << c.name; }

class MfcUnsupportedCallTest : public ::testing::TestWithParam<TraceCase> {};

TEST_P(MfcUnsupportedCallTest, FirstOfEachCallIsTraced) {
  // Each case needs a process where none of these calls was made yet.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        qymfc::UseTestFrontEnd(Script{});  // a file dialog answers Cancel
        bool asMust = true;
        for (bool (*call)() : GetParam().calls) asMust = call() && asMust;
        std::exit(asMust ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), ::testing::Eq(GetParam().trace));
}

INSTANTIATE_TEST_SUITE_P(
    Calls, MfcUnsupportedCallTest,
    ::testing::Values(TraceCase{"SupportedCallsTraceNothing", {OpenDialogCancelled, NormalThread}, ""},
                      TraceCase{"SaveDialogOnce", {SaveDialog, OpenDialogCancelled, SaveDialog}, kSaveTrace},
                      TraceCase{"PriorityOnce", {AboveNormalThread, NormalThread, AboveNormalThread}, kPriorityTrace},
                      TraceCase{"EachCallOnce",
                                {AboveNormalThread, SaveDialog, AboveNormalThread, SaveDialog},
                                std::string(kPriorityTrace) + kSaveTrace}),
    [](const ::testing::TestParamInfo<TraceCase>& info) { return std::string(info.param.name); });

}  // namespace

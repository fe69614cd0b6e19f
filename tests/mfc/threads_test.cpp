// Worker threads and the dialog: a worker's calls are carried out by the dialog's
// thread while the worker waits; close requests are dropped while a worker runs; the
// process can end from a worker.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>

#include "qytest/child_process.h"
#include "sample_dialog.h"
#include "test_app.h"

namespace {

// A one-way gate: Wait blocks until Open has been called once, and once opened it never closes
// again.
class Latch {
 public:
  void Open() {
    // The flag is set under the lock before notifying, so a waiter that checks it between waking
    // and sleeping cannot miss the change.
    std::lock_guard<std::mutex> guard(lock_);
    open_ = true;
    changed_.notify_all();
  }
  void Wait() {
    std::unique_lock<std::mutex> guard(lock_);
    // The predicate covers spurious wakeups and an Open that came before Wait, which then returns
    // at once.
    changed_.wait(guard, [&] { return open_; });
  }

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  bool open_ = false;
};

// Each test drives the dialog dlg through a script, and TearDown checks that every worker the test
// started has been counted out.
class MfcWorkerTest : public ::testing::Test {
 protected:
  // What DoModal gives when the test had to end it.
  static constexpr int kEndedByTheTest = -2;

  // The test's dialog becomes the application's main window for the test's duration; TearDown
  // clears the pointer so it does not outlive dlg.
  void SetUp() override { AfxGetApp()->m_pMainWnd = &dlg; }
  void TearDown() override {
    AfxGetApp()->m_pMainWnd = nullptr;
    EXPECT_EQ(qymfc::test::WorkersAlive(), 0);
  }

  // DoModal, ended by the test when it has not returned within the limit: the idle close
  // waits for every worker, and one left counted as running would keep it away for ever.
  INT_PTR DoModalWithin(std::chrono::seconds limit = std::chrono::seconds(20)) {
    std::mutex lock;
    std::condition_variable returned;
    bool done = false;
    // The watchdog thread does nothing if DoModal returns within the limit; otherwise it records a
    // failure and ends the dialog itself.
    std::thread watchdog([&] {
      {
        std::unique_lock<std::mutex> guard(lock);
        // wait_for with a predicate returns true as soon as done is set, and false only when the
        // limit has passed with done still false.
        if (returned.wait_for(guard, limit, [&] { return done; })) return;
      }
      ADD_FAILURE() << "DoModal has not returned within " << limit.count() << " s, "
                    << qymfc::test::WorkersAlive() << " worker(s) counted as running; the test ends it";
      // DoModal then returns kEndedByTheTest, which no test expects, so a hang shows up as a
      // failure rather than a stuck run.
      dlg.EndDialog(kEndedByTheTest);
    });
    const INT_PTR result = dlg.DoModal();
    {
      // done is set under the lock before the notify so the watchdog cannot check it, miss it and
      // sleep out the whole limit.
      std::lock_guard<std::mutex> guard(lock);
      done = true;
    }
    returned.notify_all();
    // Joined before returning because the watchdog captures this frame's lock, condition and flag
    // by reference.
    watchdog.join();
    return result;
  }

  CSampleDlg dlg;
};

TEST_F(MfcWorkerTest, WorkerCallsAreCarriedOutByTheDialogThreadInOrder) {
  std::mutex lock;
  std::vector<std::thread::id> threads;
  std::atomic<int> answer{0};
  std::atomic<int> previous{-1};
  std::string roundTrip;
  // The worker runs on its own thread; each call below is expected to be carried out by the
  // dialog's thread, in the order it was made.
  dlg.m_worker = [&](CSampleDlg& d) {
    d.m_progress.SetRange32(0, 148480);
    d.m_progress.SetPos(0);
    d.SetStatus("Updating firmware...");
    roundTrip = qymfc::test::ViewOfControl(d.m_hWnd, IDC_STATIC_STATUS).text;  // the change is there when SetStatus returns
    d.m_progress.SetPos(256);
    // SetPos gives back the position before the call, 256 from the line above, which shows the two
    // calls were applied in order.
    previous = d.m_progress.SetPos(512);
    answer = AfxMessageBox("Update completed!", MB_OK);
  };
  Script script;
  script.fileAnswers.push_back("/tmp/fw.txt");
  script.inputs.push_back(Input::Click(IDC_BUTTON_START));
  // The listener notes the thread that reports each event; all of them must be this test's thread,
  // the one running DoModal.
  script.listener = [&](const Event&) {
    std::lock_guard<std::mutex> guard(lock);
    threads.push_back(std::this_thread::get_id());
  };
  qymfc::UseTestFrontEnd(std::move(script));
  EXPECT_EQ(DoModalWithin(), IDCANCEL);  // closes once the worker has returned

  EXPECT_EQ(answer.load(), IDOK);
  EXPECT_EQ(previous.load(), 256);
  EXPECT_EQ(roundTrip, "Updating firmware...");
  for (std::thread::id id : threads) EXPECT_EQ(id, std::this_thread::get_id());

  std::vector<int> positions;
  for (const Event& e : EventsOf(EventKind::kProgressPos)) positions.push_back(e.value);
  EXPECT_EQ(positions, (std::vector<int>{0, 256, 512}));
  const std::vector<Event> boxes = EventsOf(EventKind::kMessageBox);
  ASSERT_EQ(boxes.size(), 1u);
  // The only message box was asked for by the worker, so the record marks it as coming from
  // another thread.
  EXPECT_TRUE(boxes[0].fromOtherThread);
  EXPECT_EQ(boxes[0].caption, kTestAppName);
  // The call passed only MB_OK; the test expects the box to carry the exclamation icon all the
  // same.
  EXPECT_EQ(boxes[0].icon, static_cast<UINT>(MB_ICONEXCLAMATION));
  // The button stayed as the Start handler left it.
  const std::vector<Event> enables = EventsOf(EventKind::kEnable);
  ASSERT_EQ(enables.size(), 1u);
  // The single enable event has value 0: the button was disabled once and never enabled again.
  EXPECT_EQ(enables[0].value, 0);
}

TEST_F(MfcWorkerTest, AWorkerWaitsWhileTheDialogThreadIsBusy) {
  Latch busy;
  std::atomic<bool> sent{false};
  bool workerBlocked = false, sentWhileBusy = false;
  dlg.m_worker = [&](CSampleDlg& d) {
    // The latch keeps the worker from calling until the scripted call below is running on the
    // dialog's thread.
    busy.Wait();
    d.SetStatus("from the worker");
    sent = true;
  };
  Script script;
  script.fileAnswers.push_back("/tmp/fw.txt");
  script.inputs.push_back(Input::Click(IDC_BUTTON_START));
  // The dialog's thread is busy here and handles no message; the worker must wait.
  script.inputs.push_back(Input::Call([&] {
    busy.Open();
    // True once one worker call is waiting to be carried out, within ten seconds; sent must still
    // be false at that point.
    workerBlocked = qymfc::test::WaitForWaitingWorkerCalls(1, std::chrono::seconds(10));
    sentWhileBusy = sent.load();
  }));
  qymfc::UseTestFrontEnd(std::move(script));
  DoModalWithin();
  EXPECT_TRUE(workerBlocked);
  EXPECT_FALSE(sentWhileBusy);
  EXPECT_TRUE(sent.load());
  // Once the scripted call returned, the dialog's thread served the waiting call and the status
  // reached the member.
  EXPECT_STREQ(dlg.m_strStatus, "from the worker");
}

TEST_F(MfcWorkerTest, CloseRequestsAreDroppedWhileAWorkerRuns) {
  Latch allIgnored;
  // The worker stays running until all four close requests have been dropped, so none of them can
  // arrive after it returns.
  dlg.m_worker = [&](CSampleDlg&) { allIgnored.Wait(); };
  Script script;
  script.fileAnswers.push_back("/tmp/fw.txt");
  script.inputs = {Input::Click(IDC_BUTTON_START), Input::Key(VK_ESCAPE), Input::Key(VK_RETURN), Input::CloseBox(),
                   Input::SysCommand(SC_CLOSE)};
  int ignored = 0;
  script.listener = [&](const Event& e) {
    // The fourth dropped request opens the latch; until then a request arriving after the worker
    // returned would close the dialog instead.
    if (e.kind == EventKind::kCloseIgnored && ++ignored == 4) allIgnored.Open();
  };
  qymfc::UseTestFrontEnd(std::move(script));
  EXPECT_EQ(DoModalWithin(), IDCANCEL);  // the idle close after the worker returned

  std::vector<int> dropped;
  for (const Event& e : EventsOf(EventKind::kCloseIgnored)) dropped.push_back(e.id);
  // Enter with the disabled Start button focused is the OK command.
  EXPECT_EQ(dropped, (std::vector<int>{IDCANCEL, IDOK, IDCANCEL, IDCANCEL}));
  // The close box and SC_CLOSE were dropped as well; the test expects the dialog's system-command
  // counter to stay at zero.
  EXPECT_EQ(dlg.m_nSysCommands, 0);
}

TEST_F(MfcWorkerTest, AWorkerStartedDuringInitialisationIsServedOnceTheDialogIsShown) {
  dlg.m_worker = [](CSampleDlg& d) {
    d.m_progress.SetRange32(0, 10);
    AfxMessageBox("You are about to update your QY", MB_YESNO);
  };
  dlg.m_onInit = [](CSampleDlg& d) {
    d.m_btnStart.EnableWindow(FALSE);
    // The worker starts before the dialog is shown; its calls must wait until it is.
    AfxBeginThread(CSampleDlg::WorkerProc, &d, THREAD_PRIORITY_NORMAL, 0, 0, nullptr);
  };
  Script script;
  // Waits for the worker before the Escape key closes the dialog.
  script.inputs.push_back(Input::WaitWorkers());
  script.inputs.push_back(Input::Key(VK_ESCAPE));
  qymfc::UseTestFrontEnd(std::move(script));
  EXPECT_EQ(DoModalWithin(), IDCANCEL);
  EXPECT_LT(IndexOf(EventKind::kDialogShown), IndexOf(EventKind::kProgressRange));
  const std::vector<Event> boxes = EventsOf(EventKind::kMessageBox);
  ASSERT_EQ(boxes.size(), 1u);
  // The script gives no answer for the box, and the test expects the Yes/No question to come back
  // as No.
  EXPECT_EQ(boxes[0].result, IDNO);
  EXPECT_EQ(boxes[0].icon, static_cast<UINT>(MB_ICONQUESTION));
}

TEST_F(MfcWorkerTest, AThreadThatCannotBeCreatedGivesNullAndLeavesNoWorkerBehind) {
  std::atomic<int> ran{0};
  dlg.m_worker = [&](CSampleDlg&) { ++ran; };
  // Both start at values neither call can give, so the checks below show that the calls actually
  // wrote them.
  CWinThread* refused = reinterpret_cast<CWinThread*>(1);
  CWinThread* made = nullptr;
  int aliveAfterRefusal = -1;
  Script script;
  // Only the first thread creation in this script is made to fail.
  script.failingThreadCreations = 1;
  script.inputs.push_back(Input::Call([&] {
    refused = AfxBeginThread(CSampleDlg::WorkerProc, &dlg, THREAD_PRIORITY_NORMAL, 0, 0, nullptr);
    aliveAfterRefusal = qymfc::test::WorkersAlive();
    made = AfxBeginThread(CSampleDlg::WorkerProc, &dlg, THREAD_PRIORITY_NORMAL, 0, 0, nullptr);
  }));
  qymfc::UseTestFrontEnd(std::move(script));
  // The idle close comes only once no worker is counted as running.
  EXPECT_EQ(DoModalWithin(), IDCANCEL);

  EXPECT_EQ(refused, nullptr);
  EXPECT_EQ(aliveAfterRefusal, 0);
  EXPECT_NE(made, nullptr);  // only the first creation is refused
  // The refused thread never ran the worker; only the second one did.
  EXPECT_EQ(ran.load(), 1);
}

// The scenarios below run in a child process (they end it), which streams its events
// to the test through descriptor 3.
void StreamEventsToParent(Script& script) {
  // Each event is written as one formatted line to descriptor 3; the cast with ! discards write's
  // result.
  script.listener = [](const Event& e) {
    const std::string line = qymfc::test::FormatEvent(e) + "\n";
    (void)!write(3, line.data(), line.size());
  };
}

std::vector<Event> ParseEvents(const std::string& text) {
  std::vector<Event> events;
  size_t start = 0;
  // Only text ending in a line end is read; a trailing part with no line end, and lines that do
  // not parse, are skipped.
  for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    Event e;
    if (qymfc::test::ParseEvent(text.substr(start, end - start), e)) events.push_back(e);
  }
  return events;
}

// The DISABLED_ prefix keeps this out of ordinary runs; the exit tests below run it by name in a
// child.
TEST(MfcExitScenario, DISABLED_ExitFromWorker) {
  CSampleDlg dlg;
  AfxGetApp()->m_pMainWnd = &dlg;
  dlg.m_worker = [](CSampleDlg& d) {
    d.SetStatus("Start commit...");
    AfxMessageBox("Update completed!", MB_OK);
    std::printf("worker done");  // no line end: the exit must flush it
    exit(5);
  };
  Script script;
  script.fileAnswers.push_back("/tmp/fw.txt");
  script.inputs.push_back(Input::Click(IDC_BUTTON_START));
  StreamEventsToParent(script);
  qymfc::UseTestFrontEnd(std::move(script));
  // exit in the worker ends the process while DoModal is still running, so the line after it
  // should never print.
  dlg.DoModal();
  std::printf("the dialog returned\n");
}

TEST(MfcExitScenario, DISABLED_ExitFromDialogThread) {
  CSampleDlg dlg;
  AfxGetApp()->m_pMainWnd = &dlg;
  dlg.m_onInit = [](CSampleDlg&) {
    // Any answer but Yes ends the process during initialisation, before the dialog is shown.
    if (AfxMessageBox("You are about to update your QY", MB_YESNO) != IDYES) exit(0);
  };
  Script script;
  StreamEventsToParent(script);
  qymfc::UseTestFrontEnd(std::move(script));
  dlg.DoModal();
  std::printf("the dialog returned\n");
}

TEST(MfcExitTest, ExitFromAWorkerEndsTheProcessCleanly) {
  // QYMFC_CHILD makes the test application's destructor print, which shows that exit processing
  // ran in the child.
  const qytest::ProcessResult child =
      qytest::RunThisTest("MfcExitScenario.DISABLED_ExitFromWorker", {{"QYMFC_CHILD", "1"}});
  ASSERT_FALSE(child.timedOut) << child.err;
  EXPECT_EQ(child.exitCode, 5) << child.err;  // a sanitizer report would change the code
  EXPECT_EQ(child.err.find("Sanitizer"), std::string::npos) << child.err;
  EXPECT_NE(child.out.find("worker done"), std::string::npos) << child.out;
  EXPECT_NE(child.out.find("test app destroyed"), std::string::npos) << child.out;
  EXPECT_EQ(child.out.find("the dialog returned"), std::string::npos) << child.out;

  const std::vector<Event> events = ParseEvents(child.events);
  bool status = false, box = false;
  for (const Event& e : events) {
    status = status || (e.kind == EventKind::kControlText && e.text == "Start commit...");
    box = box || (e.kind == EventKind::kMessageBox && e.text == "Update completed!" && e.fromOtherThread);
  }
  EXPECT_TRUE(status);
  EXPECT_TRUE(box);
  // The last event is the worker's box: nothing after it, such as the dialog ending, was recorded.
  EXPECT_EQ(events.back().kind, EventKind::kMessageBox);  // the dialog never ended
}

TEST(MfcExitTest, ExitFromTheDialogThreadDuringInitialisation) {
  const qytest::ProcessResult child =
      qytest::RunThisTest("MfcExitScenario.DISABLED_ExitFromDialogThread", {{"QYMFC_CHILD", "1"}});
  ASSERT_FALSE(child.timedOut) << child.err;
  EXPECT_EQ(child.exitCode, 0) << child.err;
  EXPECT_EQ(child.err.find("Sanitizer"), std::string::npos) << child.err;
  EXPECT_NE(child.out.find("test app destroyed"), std::string::npos) << child.out;
  const std::vector<Event> events = ParseEvents(child.events);
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back().kind, EventKind::kMessageBox);
  EXPECT_EQ(events.back().result, IDNO);
  // The exit came before the dialog was ever shown.
  for (const Event& e : events) EXPECT_NE(e.kind, EventKind::kDialogShown);
}

TEST(MfcEventFormatTest, LinesRoundTripEveryField) {
  Event e;
  e.kind = EventKind::kMessageBox;
  e.id = -1;
  // Carriage return, line feed, tab and backslash all have to survive the single-line format.
  e.text = "The firmware number does not match the detected hardware.\r\nDo you want\tto proceed\\anyway?";
  e.caption = "Qy Updater";
  e.path = "C:\\fw\\main.txt";
  e.type = MB_YESNO;
  e.icon = MB_ICONQUESTION;
  e.value = 3;
  e.value2 = -4;
  e.result = IDNO;
  e.fromOtherThread = true;
  const std::string line = qymfc::test::FormatEvent(e);
  EXPECT_EQ(line.find('\n'), std::string::npos);
  Event back;
  ASSERT_TRUE(qymfc::test::ParseEvent(line, back));
  // Formatting the parsed event again gives the same line, so no field was lost.
  EXPECT_EQ(qymfc::test::FormatEvent(back), line);
  EXPECT_EQ(back.text, e.text);
  EXPECT_EQ(back.path, e.path);
  EXPECT_TRUE(back.fromOtherThread);
  // A line whose kind is not known is refused.
  EXPECT_FALSE(qymfc::test::ParseEvent("Nonsense\t1", back));
}

}  // namespace

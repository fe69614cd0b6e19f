// Runs the updater's dialog in a forked child. The updater ends its process from inside
// the dialog (exit from the worker, or the dialog closing), so whatever the parent checks
// is streamed to it as lines while the child runs.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "qymfc/test_front_end.h"

class CQyUpdaterDlg;

namespace qytest {

// The child's end of the stream; Send may be called from any thread.
class ChildChannel {
 public:
  explicit ChildChannel(int fd) : fd_(fd) {}
  void Send(const std::string& line);

 private:
  int fd_;
};

struct ChildRun {
  bool finished = false;  // the child ended within the time limit (else it was killed)
  int exitCode = -1;      // 128 + signal when a signal ended it
  std::vector<std::string> lines;
  std::string stdoutText;  // the updater's traces
  std::string stderrText;
};

// Forks; the child runs body and then exits with 0 unless body ends the process itself.
ChildRun RunInChild(const std::function<void(ChildChannel&)>& body, std::chrono::seconds limit);

// In the child, before the dialog is made: the application object, named QyUpdater,
// with the given command line.
void MakeUpdaterApp(const std::string& commandLine);

// In the child: the test front end with script, and a modal run of dialog. Ends the
// process: with the updater's own code, or with kDialogReturned when the dialog closes.
constexpr int kDialogReturned = 42;
[[noreturn]] void RunUpdaterDialog(qymfc::test::Script script, CQyUpdaterDlg* dialog);

// In the child: the test front end with script, and the program's own run of its
// application object with the given command line (InitInstance, then ExitInstance).
// Ends the process with the code that run gives. Only a test program that links the
// application object can use it.
[[noreturn]] void RunUpdaterApplication(qymfc::test::Script script, const std::string& commandLine);

}  // namespace qytest

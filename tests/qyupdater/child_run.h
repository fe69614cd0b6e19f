// The updater's side of a forked child (qytest::Process with a body): its application
// object and its dialog. The updater ends its process from inside the dialog (exit from
// the worker, or the dialog closing), so whatever the parent checks is streamed to it as
// lines on the child's channel while the child runs.
#pragma once

#include <string>

#include "qymfc/test_front_end.h"
#include "qytest/child_process.h"

class CQyUpdaterDlg;

namespace qytest {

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

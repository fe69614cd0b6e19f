#include "child_run.h"

#include <cstdlib>
#include <vector>

#include "QyUpdaterDlg.h"

namespace qytest {
namespace {

class ChildApp : public CWinApp {
 public:
  ChildApp() : CWinApp("QyUpdater") {}
};

}  // namespace

void MakeUpdaterApp(const std::string& commandLine) {
  auto* app = new ChildApp;
  static std::string line;
  line = commandLine;
  app->m_lpCmdLine = line.data();
}

void RunUpdaterApplication(qymfc::test::Script script, const std::string& commandLine) {
  qymfc::UseTestFrontEnd(std::move(script));
  std::string program = "QyUpdater", line = commandLine;
  std::vector<char*> argv = {program.data()};
  if (!line.empty()) argv.push_back(line.data());
  argv.push_back(nullptr);
  std::exit(qymfc::detail::RunApplication(static_cast<int>(argv.size()) - 1, argv.data()));
}

void RunUpdaterDialog(qymfc::test::Script script, CQyUpdaterDlg* dialog) {
  qymfc::UseTestFrontEnd(std::move(script));
  AfxGetApp()->m_pMainWnd = dialog;
  dialog->DoModal();
  std::exit(kDialogReturned);
}

}  // namespace qytest

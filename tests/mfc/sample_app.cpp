// A program built on the class-library layer as the updater is: the application object
// with the usual start-up, the entry point of the layer, the sample dialog. The tests
// run it under the terminal and the GUI front ends.
//
// Its knobs, from the environment:
//   QY_SAMPLE_TEMPLATE  the dialog template to run (a missing one makes DoModal fail)
//   QY_SAMPLE_EXIT      the code the worker ends the process with; "return": the
//                       worker returns and enables the button again
//   QY_SAMPLE_GO_FILE   the worker, once it shows "Working...", waits until this file
//                       exists (a minute at most), so a test can act while it runs
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "sample_dialog.h"

namespace {

int EnvInt(const char* name, int fallback) {
  const char* value = std::getenv(name);
  return value && *value ? std::atoi(value) : fallback;
}

bool WorkerReturns() {
  const char* value = std::getenv("QY_SAMPLE_EXIT");
  return value && std::string(value) == "return";
}

void WaitForGoAhead() {
  const char* path = std::getenv("QY_SAMPLE_GO_FILE");
  if (!path || !*path) return;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (access(path, F_OK) != 0 && std::chrono::steady_clock::now() < deadline) Sleep(10);
}

void Work(CSampleDlg& dlg) {
  dlg.m_progress.SetRange32(0, 1000);
  dlg.m_progress.SetPos(0);
  dlg.SetStatus("Working...");
  WaitForGoAhead();
  for (int nPos = 0; nPos <= 1000; nPos += 100) {
    Sleep(10);
    dlg.m_progress.SetPos(nPos);
  }
  AfxMessageBox("Done!", MB_OK);
  std::printf("worker finished");  // no line end: exit must flush it
  if (WorkerReturns()) {
    dlg.m_btnStart.EnableWindow(TRUE);
    return;
  }
  exit(EnvInt("QY_SAMPLE_EXIT", 0));
}

}  // namespace

class CSampleApp : public CWinApp {
 public:
  CSampleApp() { m_dwRestartManagerSupportFlag = AFX_RESTART_MANAGER_SUPPORT_RESTART; }
  ~CSampleApp() override { std::printf("\nsample app destroyed\n"); }

  BOOL InitInstance() override;

  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CSampleApp, CWinApp)
  ON_COMMAND(ID_HELP, &CWinApp::OnHelp)
END_MESSAGE_MAP()

CSampleApp theApp;

BOOL CSampleApp::InitInstance() {
  INITCOMMONCONTROLSEX InitCtrls;
  InitCtrls.dwSize = sizeof(InitCtrls);
  InitCtrls.dwICC = ICC_WIN95_CLASSES;
  InitCommonControlsEx(&InitCtrls);
  CWinApp::InitInstance();
  AfxEnableControlContainer();
  CShellManager* pShellManager = new CShellManager;
  CMFCVisualManager::SetDefaultManager(RUNTIME_CLASS(CMFCVisualManagerWindows));
  SetRegistryKey(_T("Local AppWizard-Generated Applications"));

  std::printf("cmdline=[%s]\nappname=[%s]\n", m_lpCmdLine, m_pszAppName);
  std::fflush(stdout);

  CSampleDlg dlg(nullptr, static_cast<UINT>(EnvInt("QY_SAMPLE_TEMPLATE", CSampleDlg::IDD)));
  dlg.m_worker = Work;
  dlg.m_onInit = [](CSampleDlg& d) {
    const CString strFile(AfxGetApp()->m_lpCmdLine);
    if (strFile.IsEmpty()) return;
    d.m_strFile = strFile;
    if (AfxMessageBox("You are about to update your QY", MB_YESNO) != IDYES) exit(0);
    d.m_btnStart.EnableWindow(FALSE);
    AfxBeginThread(CSampleDlg::WorkerProc, &d, THREAD_PRIORITY_NORMAL, 0, 0, nullptr);
  };
  m_pMainWnd = &dlg;
  INT_PTR nResponse = dlg.DoModal();
  if (nResponse == -1) {
    TRACE(traceAppMsg, 0, "Warning: dialog creation failed, so application is terminating unexpectedly.\n");
    TRACE(traceAppMsg, 0, "Warning: if you are using MFC controls on the dialog, you cannot #define _AFX_NO_MFC_CONTROLS_IN_DIALOGS.\n");
  }
  std::printf("dialog result=%d\n", static_cast<int>(nResponse));
  delete pShellManager;
  ControlBarCleanUp();
  return FALSE;
}

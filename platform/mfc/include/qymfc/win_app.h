// The application object: CWinApp with the class library's entry point, message boxes,
// and the start-up facilities that have nothing to do on this platform beyond being
// called.
#pragma once

#include <string>

#include <win32/types.h>
#include <win32/winuser.h>

#include <qymfc/entry.h>
#include <qymfc/message_map.h>
#include <qymfc/win_thread.h>
#include <qymfc/wnd.h>

// The class library's restart-manager flags. There is no restart manager here: the flag
// is kept and does nothing.
#define AFX_RESTART_MANAGER_SUPPORT_RESTART 0x01

class CWinApp : public CWinThread {
 public:
  // The one application object of the process; nullptr gives the name that the entry
  // point finds (the title string of the resources, or else the executable's name).
  explicit CWinApp(LPCTSTR lpszAppName = nullptr);
  ~CWinApp() override;

  BOOL InitInstance() override;
  int ExitInstance() override;
  int Run() override;

  HICON LoadIcon(UINT nIDResource) const;
  // The box of AfxMessageBox: the application name as caption; an OK box gets the
  // exclamation icon, a Yes/No box the question icon, unless the caller gave one.
  virtual int DoMessageBox(LPCTSTR lpszPrompt, UINT nType, UINT nIDPrompt);
  void SetRegistryKey(LPCTSTR lpszRegistryKey);

  afx_msg void OnHelp();

  LPCTSTR m_pszAppName = nullptr;
  LPCTSTR m_pszExeName = nullptr;
  LPTSTR m_lpCmdLine = nullptr;
  LPCTSTR m_pszRegistryKey = nullptr;
  DWORD m_dwRestartManagerSupportFlag = 0;

  DECLARE_MESSAGE_MAP()

 private:
  // The entry point fills the names and the command line.
  friend int qymfc::detail::RunApplication(int argc, char** argv);

  std::string m_strAppName;
  std::string m_strExeName;
  std::string m_strCmdLine;
  std::string m_strRegistryKey;
};

CWinApp* AfxGetApp();
CWnd* AfxGetMainWnd();

// A modal box owned by the main window; from a worker thread it is shown by the
// user-interface thread while the worker waits. Gives IDOK, IDYES or IDNO.
int AfxMessageBox(LPCTSTR lpszText, UINT nType = MB_OK, UINT nIDHelp = 0);

class COccManager;
void AfxEnableControlContainer(COccManager* pOccManager = nullptr);

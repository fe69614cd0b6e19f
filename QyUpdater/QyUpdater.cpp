// The application object: prepares the class library, runs the main dialog once.
#include "QyUpdater.h"

#include "QyUpdaterDlg.h"

BEGIN_MESSAGE_MAP(CQyUpdaterApp, CWinApp)
	ON_COMMAND(ID_HELP, &CWinApp::OnHelp)
END_MESSAGE_MAP()

CQyUpdaterApp::CQyUpdaterApp()
	: m_bConfirmedStartFailed(FALSE)
{
	m_dwRestartManagerSupportFlag = AFX_RESTART_MANAGER_SUPPORT_RESTART;
}

CQyUpdaterApp theApp;

BOOL CQyUpdaterApp::InitInstance()
{
	INITCOMMONCONTROLSEX InitCtrls;
	InitCtrls.dwSize = sizeof(InitCtrls);
	InitCtrls.dwICC = ICC_WIN95_CLASSES;
	InitCommonControlsEx(&InitCtrls);

	CWinApp::InitInstance();

	AfxEnableControlContainer();

	CShellManager* pShellManager = new CShellManager;

	CMFCVisualManager::SetDefaultManager(RUNTIME_CLASS(CMFCVisualManagerWindows));

	SetRegistryKey(_T("Local AppWizard-Generated Applications"));

	CQyUpdaterDlg dlg;
	m_pMainWnd = &dlg;
	INT_PTR nResponse = dlg.DoModal();
	if (nResponse == -1)
	{
		TRACE(traceAppMsg, 0, "Warning: dialog creation failed, so application is terminating unexpectedly.\n");
		TRACE(traceAppMsg, 0, "Warning: if you are using MFC controls on the dialog, you cannot #define _AFX_NO_MFC_CONTROLS_IN_DIALOGS.\n");
	}
	// A confirmed update whose worker never ran did not happen, whatever closed the dialog.
	m_bConfirmedStartFailed = dlg.m_bAutoStart && !dlg.m_bWorkerStarted;

	delete pShellManager;

	ControlBarCleanUp();

	return FALSE;
}

int CQyUpdaterApp::ExitInstance()
{
	const int nCode = CWinApp::ExitInstance();
	return m_bConfirmedStartFailed ? 1 : nCode;
}

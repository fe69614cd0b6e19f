// The application object: runs the main dialog once, then ends the process.
#pragma once

#include "framework.h"
#include "resource.h"

class CQyUpdaterApp : public CWinApp
{
public:
	CQyUpdaterApp();

	virtual BOOL InitInstance();
	virtual int ExitInstance();

	DECLARE_MESSAGE_MAP()

private:
	// The user confirmed the update of the command line's file, and the dialog closed
	// before a worker ever started: the update never happened.
	BOOL m_bConfirmedStartFailed;
};

extern CQyUpdaterApp theApp;

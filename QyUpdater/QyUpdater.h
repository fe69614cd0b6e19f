// The application object: runs the main dialog once, then ends the process.
#pragma once

#include "framework.h"
#include "resource.h"

class CQyUpdaterApp : public CWinApp
{
public:
	CQyUpdaterApp();

	virtual BOOL InitInstance();

	DECLARE_MESSAGE_MAP()
};

extern CQyUpdaterApp theApp;

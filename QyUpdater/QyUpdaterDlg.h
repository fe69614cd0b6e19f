// The main dialog: the tool's one window, the serial link to the device (its second
// base) and the owner of everything an update run holds.
#pragma once

#include <string>

#include "framework.h"
#include "resource.h"
#include "prgfileupdater.h"
#include "serialobject.h"

class CQyUpdaterDlg : public CDialogEx, public lirn::SerialObject
{
public:
	explicit CQyUpdaterDlg(CWnd* pParent = nullptr);
	virtual ~CQyUpdaterDlg();

	enum { IDD = IDD_QYUPDATER_DIALOG };

	// Choosing and loading the firmware file; the status line.
	void SetFirmwareFile(const CString& strPath);
	void SetStatus(const std::string& szText);

	// The update up to the erase, on the user-interface thread.
	void StartUpdate();
	int DetectDevice();
	int OpenDevicePort();
	int CheckFirmwareNumber();
	void QueryFirmwareNumber();
	int EraseFlash();

	// The worker procedures and what they end in; none of them returns to the dialog.
	// The class library refuses to close the dialog while one runs, says so and shields it from signals: platform/mfc/src/window_system.
	static UINT UpdateThreadProc(LPVOID pParam);
	static UINT ValidateThreadProc(LPVOID pParam);
	void VerifyChecksum();
	void CommitUpdate();

	afx_msg void OnStartUpdateClicked();

protected:
	virtual void DoDataExchange(CDataExchange* pDX);
	virtual BOOL OnInitDialog();
	afx_msg void OnSysCommand(UINT nID, LPARAM lParam);
	afx_msg void OnPaint();
	afx_msg HCURSOR OnQueryDragIcon();
	DECLARE_MESSAGE_MAP()

public:
	HICON m_hIcon;
	std::string m_szDevicePort;
	CString m_strStatus;
	CString m_strFile;
	CString m_strFileName;
	CString m_strCrc;
	int m_bFirmwareMatch;
	int m_bAutoStart;
	int m_bDeviceHasNumber;
	int m_bFileHasNumber;
	CProgressCtrl m_progress;
	CButton m_btnStart;
	PrgFileUpdater m_prgFile;

	// The last load gave an image with a page to write; an attempt never erases the
	// device for anything else.
	int m_bImageUsable;
	// Set when an attempt has handed the port to the worker, so that an outer attempt
	// around a nested one leaves the Start button disabled, and so that the process's
	// exit code can tell a confirmed update that never reached the worker.
	int m_bWorkerStarted;
};

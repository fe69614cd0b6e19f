// A dialog of the tests' own, shaped like the updater's main dialog: the extended
// dialog with a second base, the same template, a message map, data exchange, a worker
// thread started by the Start button. Hooks let each test say what the initialisation
// and the worker do.
#pragma once

#include <functional>
#include <string>

#include <afxwin.h>
#include <afxext.h>
#include <afxdialogex.h>
#include <afxcmn.h>
#include <afxdlgs.h>
#include <afxcontrolbars.h>

#include "resource.h"

// The second base, as the updater's dialog is also its serial link.
struct SampleLink {
  int m_nLinkState = 7;
};

class CSampleDlg : public CDialogEx, public SampleLink {
 public:
  explicit CSampleDlg(CWnd* pParent = nullptr, UINT nIDTemplate = IDD);
  ~CSampleDlg() override;

  enum { IDD = IDD_QYUPDATER_DIALOG };

  void SetStatus(const std::string& szText);
  static UINT WorkerProc(LPVOID pParam);

  afx_msg void OnStartClicked();

  std::function<void(CSampleDlg&)> m_onInit;  // after the usual initialisation
  std::function<void(CSampleDlg&)> m_worker;  // what the worker does; returns when it returns

  HICON m_hIcon;
  CString m_strStatus;
  CString m_strFile;
  CProgressCtrl m_progress;
  CButton m_btnStart;
  int m_nClicks = 0;
  int m_nSysCommands = 0;
  int m_nPaints = 0;

 protected:
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnInitDialog() override;
  afx_msg void OnSysCommand(UINT nID, LPARAM lParam);
  afx_msg void OnPaint();
  afx_msg HCURSOR OnQueryDragIcon();
  DECLARE_MESSAGE_MAP()
};

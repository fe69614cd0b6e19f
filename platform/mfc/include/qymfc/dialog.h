// Modal dialogs built from a dialog template of the resources, and the dialog data
// exchange between their controls and members.
#pragma once

#include <win32/types.h>

#include <qymfc/str.h>
#include <qymfc/wnd.h>

class CDataExchange {
 public:
  CDataExchange(CWnd* pDlgWnd, BOOL bSaveAndValidate);

  // The control nIDC of the dialog; nullptr, with the exchange failed, when there is none.
  HWND PrepareCtrl(int nIDC);
  // Marks the exchange failed: the DDX calls after it do nothing, UpdateData gives FALSE.
  void Fail();

  BOOL m_bSaveAndValidate;  // TRUE: controls to members; FALSE: members to controls
  CWnd* m_pDlgWnd;
  BOOL m_bFailed = FALSE;
};

// Binds rControl to control nIDC once; later exchanges leave the binding as it is.
void DDX_Control(CDataExchange* pDX, int nIDC, CWnd& rControl);
// The text of control nIDC to value, or value to the text.
void DDX_Text(CDataExchange* pDX, int nIDC, CString& value);

class CDialog : public CWnd {
 public:
  explicit CDialog(UINT nIDTemplate, CWnd* pParentWnd = nullptr);

  // Builds the dialog from its template, runs OnInitDialog, shows it and handles its
  // input until EndDialog. Gives the value given to EndDialog, or -1 when the template
  // cannot be found or the dialog cannot be made.
  virtual INT_PTR DoModal();
  void EndDialog(int nResult);
  BOOL UpdateData(BOOL bSaveAndValidate = TRUE);

  virtual BOOL OnInitDialog();

 protected:
  virtual void OnOK();
  virtual void OnCancel();
  virtual void DoDataExchange(CDataExchange* pDX);

  UINT m_nIDHelp;
  CWnd* m_pParentWnd;
  int m_nModalResult = -1;

  DECLARE_MESSAGE_MAP()
};

class CDialogEx : public CDialog {
 public:
  explicit CDialogEx(UINT nIDTemplate, CWnd* pParent = nullptr);

  DECLARE_MESSAGE_MAP()
};

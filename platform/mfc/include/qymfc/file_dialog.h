// CFileDialog: the system's file-open dialog.
#pragma once

#include <string>

#include <win32/types.h>

#include <qymfc/dialog.h>
#include <qymfc/str.h>

#define OFN_READONLY 0x00000001
#define OFN_OVERWRITEPROMPT 0x00000002
#define OFN_HIDEREADONLY 0x00000004
#define OFN_PATHMUSTEXIST 0x00000800
#define OFN_FILEMUSTEXIST 0x00001000
#define OFN_EXPLORER 0x00080000

class CCommonDialog : public CDialog {
 public:
  explicit CCommonDialog(CWnd* pParentWnd) : CDialog(0, pParentWnd) {}
};

class CFileDialog : public CCommonDialog {
 public:
  // Only the open dialog exists here: a Save dialog answers IDCANCEL, and the first one
  // in the process says so on standard error. The default extension is added to a name
  // without one that names no existing file. The option flags are kept; the program
  // gives none.
  explicit CFileDialog(BOOL bOpenFileDialog, LPCTSTR lpszDefExt = nullptr, LPCTSTR lpszFileName = nullptr,
                       DWORD dwFlags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, LPCTSTR lpszFilter = nullptr,
                       CWnd* pParentWnd = nullptr, DWORD dwSize = 0, BOOL bVistaStyle = TRUE);

  // IDOK with a path chosen, IDCANCEL otherwise.
  INT_PTR DoModal() override;
  CString GetPathName() const;

 private:
  BOOL m_bOpenFileDialog;
  std::string m_strDefExt;
  std::string m_strFileName;
  DWORD m_dwFlags;
  std::string m_strFilter;
  std::string m_strPathName;
};

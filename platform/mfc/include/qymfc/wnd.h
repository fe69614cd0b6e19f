// CWnd: a window of the window layer. Every call is a message to the window; from a
// thread other than the window's own it is carried out by that thread while the
// caller waits, as SendMessage does. A handle whose window is gone makes every call a
// no-op that reports failure.
#pragma once

#include <win32/types.h>
#include <win32/winuser.h>

#include <qymfc/gdi.h>
#include <qymfc/menu.h>
#include <qymfc/message_map.h>
#include <qymfc/str.h>

class CWnd : public CCmdTarget {
 public:
  CWnd() = default;
  ~CWnd() override;
  CWnd(const CWnd&) = delete;
  CWnd& operator=(const CWnd&) = delete;

  HWND m_hWnd = nullptr;

  operator HWND() const { return m_hWnd; }

  // Binds this object to an existing window, as the data exchange does with controls.
  BOOL SubclassWindow(HWND hWnd);

  LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);

  void SetWindowText(LPCTSTR lpszString);

  // Gives TRUE when the window was disabled before the call.
  BOOL EnableWindow(BOOL bEnable = TRUE);

  void SetDlgItemText(int nID, LPCTSTR lpszString);

  CMenu* GetSystemMenu(BOOL bRevert) const;
  HICON SetIcon(HICON hIcon, BOOL bBigIcon);

  BOOL IsIconic() const;
  void GetClientRect(LPRECT lpRect) const;

  // The window's procedure: the message map first, the default processing after.
  virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);

 protected:
  virtual BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult);
  virtual LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);
  // The default processing of the message being handled.
  LRESULT Default();

  afx_msg void OnSysCommand(UINT nID, LPARAM lParam);
  afx_msg void OnPaint();

  DECLARE_MESSAGE_MAP()
};

// The controls the dialog binds by data exchange: push button and progress bar.
#pragma once

#include <win32/types.h>

#include <qymfc/wnd.h>

class CButton : public CWnd {
 public:
  CButton() = default;
};

class CProgressCtrl : public CWnd {
 public:
  CProgressCtrl() = default;

  // The 16-bit range form and the 32-bit one.
  void SetRange(short nLower, short nUpper);
  void SetRange32(int nLower, int nUpper);
  // Gives the position before the call.
  int SetPos(int nPos);
};

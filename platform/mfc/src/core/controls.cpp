#include <qymfc/controls.h>

#include <commctrl.h>

void CProgressCtrl::SetRange(short nLower, short nUpper) {
  SendMessage(PBM_SETRANGE, 0, static_cast<LPARAM>(MAKEWPARAM(nLower, nUpper)));
}

void CProgressCtrl::SetRange32(int nLower, int nUpper) {
  SendMessage(PBM_SETRANGE32, static_cast<WPARAM>(nLower), static_cast<LPARAM>(nUpper));
}

void CProgressCtrl::GetRange(int& nLower, int& nUpper) const {
  CProgressCtrl* self = const_cast<CProgressCtrl*>(this);
  nLower = static_cast<int>(self->SendMessage(PBM_GETRANGE, TRUE, 0));
  nUpper = static_cast<int>(self->SendMessage(PBM_GETRANGE, FALSE, 0));
}

int CProgressCtrl::SetPos(int nPos) { return static_cast<int>(SendMessage(PBM_SETPOS, static_cast<WPARAM>(nPos), 0)); }

int CProgressCtrl::GetPos() const { return static_cast<int>(const_cast<CProgressCtrl*>(this)->SendMessage(PBM_GETPOS, 0, 0)); }

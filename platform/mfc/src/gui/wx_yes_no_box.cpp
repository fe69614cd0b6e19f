#include "wx_yes_no_box.h"

#include <wx/artprov.h>
#include <wx/button.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>

#include <algorithm>

namespace qymfc::detail {

// Laid out as the toolkit's generic message box, so that it looks like the OK boxes.
// No close box in the caption: a window manager that shows one anyway only gets a refusal.
WxYesNoBox::WxYesNoBox(wxWindow* parent, const wxString& text, const wxString& caption, long iconStyle)
    : wxDialog(GetParentForModalDialog(parent, 0), wxID_ANY, caption, wxDefaultPosition, wxDefaultSize,
               wxCAPTION | wxSYSTEM_MENU) {
  auto* iconAndText = new wxBoxSizer(wxHORIZONTAL);
  if (iconStyle & wxICON_MASK)
    iconAndText->Add(new wxStaticBitmap(this, wxID_ANY, wxArtProvider::GetMessageBoxIcon(iconStyle)),
                     wxSizerFlags().Top().Border(wxRIGHT, FromDIP(20)));
  const int maxWidth = std::min(wxSystemSettings::GetMetric(wxSYS_SCREEN_X, this) - FromDIP(25), GetCharWidth() * 70);
  iconAndText->Add(CreateTextSizer(text, maxWidth), 0, wxALIGN_CENTER, 10);

  auto* all = new wxBoxSizer(wxVERTICAL);
  all->Add(iconAndText, 1, wxLEFT | wxRIGHT | wxTOP, 10);
  // Yes and No, Yes the default button with the focus.
  all->Add(CreateSeparatedButtonSizer(wxYES_NO), 0, wxEXPAND | wxALL, 10);
  SetSizer(all);
  all->SetSizeHints(this);
  wxSize size = GetSize();
  if (size.x < size.y * 3 / 2) SetSize(wxSize(size.y * 3 / 2, size.y));
  Centre(wxBOTH | wxCENTER_FRAME);

  // Esc clicks no button; the close box asks to no avail.
  SetEscapeId(wxID_NONE);
  Bind(wxEVT_BUTTON, &WxYesNoBox::OnAnswer, this, wxID_YES);
  Bind(wxEVT_BUTTON, &WxYesNoBox::OnAnswer, this, wxID_NO);
  Bind(wxEVT_CLOSE_WINDOW, &WxYesNoBox::OnCloseWindow, this);
}

void WxYesNoBox::OnAnswer(wxCommandEvent& event) { EndModal(event.GetId()); }

// A close that cannot be refused is the program's own, never the user's: it takes the
// answer that changes nothing.
void WxYesNoBox::OnCloseWindow(wxCloseEvent& event) {
  if (event.CanVeto()) event.Veto();
  else EndModal(wxID_NO);
}

}  // namespace qymfc::detail

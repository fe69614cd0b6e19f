// The Yes/No box: the look of the toolkit's message box, with no way out but its two
// buttons, as on Windows. The toolkit's own box takes Esc and the close box for its
// affirmative answer when it has no Cancel button, and here that answer erases a device.
#pragma once

#include <wx/dialog.h>

namespace qymfc::detail {

class WxYesNoBox : public wxDialog {
 public:
  // iconStyle: wxICON_QUESTION, wxICON_EXCLAMATION or 0. ShowModal gives wxID_YES or
  // wxID_NO.
  WxYesNoBox(wxWindow* parent, const wxString& text, const wxString& caption, long iconStyle);

 private:
  void OnAnswer(wxCommandEvent& event);
  void OnCloseWindow(wxCloseEvent& event);
};

}  // namespace qymfc::detail

// A dialog of the window layer as a wxDialog: the controls placed from the template in
// dialog units of the template's font, and the user's input handed back to the layer.
#pragma once

#include <map>

#include <wx/dc.h>
#include <wx/dialog.h>

#include <window_system/front_end.h>

namespace qymfc::detail {

class WxDialog : public wxDialog {
 public:
  explicit WxDialog(const WindowState& dialog);

  void Update(const WindowState& window, Change change);
  void KeepKeyboardFocus();
  // The device context of the paint handler that runs, or nullptr.
  wxDC* Painter() const { return painter_; }
  // Whether another program destroyed the window.
  bool Gone() const { return gone_; }

 private:
  void AddControl(const WindowState& control);
  void OnButton(wxCommandEvent& event);
  void OnCharHook(wxKeyEvent& event);
  void OnCloseWindow(wxCloseEvent& event);
  void OnPaintWindow(wxPaintEvent& event);
  void OnIdle(wxIdleEvent& event);

  HWND hwnd_;
  std::map<HWND, wxWindow*> controls_;
  std::map<wxWindowID, int> buttonIds_;  // toolkit id -> control id
  wxDC* painter_ = nullptr;
  bool gone_ = false;
  bool closePending_ = false;  // gone, and the close box not pressed for it yet
};

}  // namespace qymfc::detail

#include "wx_dialog.h"

#include <wx/button.h>
#include <wx/dcclient.h>
#include <wx/fontenum.h>
#include <wx/gauge.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>

#include <win32/winuser.h>

#include <window_system/dialog_input.h>
#include <window_system/window_system.h>
#include "wx_destroyed_window.h"
#include "wx_pictures.h"
#include "wx_text.h"

namespace qymfc::detail {

namespace {

long FrameStyle(DWORD style) {
  long wx = 0;
  if ((style & WS_CAPTION) == WS_CAPTION) wx |= wxCAPTION;
  if (style & WS_SYSMENU) wx |= wxSYSTEM_MENU | wxCLOSE_BOX;
  if (style & WS_THICKFRAME) wx |= wxRESIZE_BORDER;
  return wx;
}

// The template's font, or the desktop's sans-serif face of the same size when the
// template's face is not installed.
wxFont TemplateFont(const WindowState& dialog) {
  const res::DialogTemplate* t = dialog.dialogTemplate;
  const int points = t && t->pointSize ? t->pointSize : 8;
  const wxString face = t ? WindowText(t->fontName) : wxString();
  if (!face.empty() && wxFontEnumerator::IsValidFacename(face)) return wxFont(wxFontInfo(points).FaceName(face));
  return wxFont(wxFontInfo(points).Family(wxFONTFAMILY_SWISS));
}

void SetStaticText(wxStaticText* text, const WindowState& state) {
  const wxString label = WindowText(state.text);
  if (state.style & SS_NOPREFIX) text->SetLabelText(label);
  else text->SetLabel(label);
}

// Whether a box or file dialog other than this window runs its modal loop.
bool OtherModalRuns(const wxWindow* self) {
  for (const wxWindow* window : wxTopLevelWindows) {
    const auto* dialog = dynamic_cast<const wxDialog*>(window);
    if (dialog && dialog != self && dialog->IsModal()) return true;
  }
  return false;
}

}  // namespace

WxDialog::WxDialog(const WindowState& dialog)
    : wxDialog(nullptr, wxID_ANY, WindowText(dialog.text), wxDefaultPosition, wxDefaultSize,
               FrameStyle(dialog.style)),
      hwnd_(dialog.handle) {
  SetFont(TemplateFont(dialog));
  SetClientSize(ConvertDialogToPixels(wxSize(dialog.cx, dialog.cy)));
  for (HWND child : dialog.children)
    if (const WindowState* control = FindOwnWindow(child)) AddControl(*control);
  Enable(dialog.enabled);
  // The dialog takes the keyboard itself when no control can (the Start button disabled).
  SetCanFocus(true);

  Bind(wxEVT_BUTTON, &WxDialog::OnButton, this);
  Bind(wxEVT_CHAR_HOOK, &WxDialog::OnCharHook, this);
  Bind(wxEVT_CLOSE_WINDOW, &WxDialog::OnCloseWindow, this);
  Bind(wxEVT_PAINT, &WxDialog::OnPaintWindow, this);
  Bind(wxEVT_IDLE, &WxDialog::OnIdle, this);
  OnDestroyedFromOutside(*this, [this] { gone_ = closePending_ = true; });
}

void WxDialog::AddControl(const WindowState& c) {
  const wxPoint position = ConvertDialogToPixels(wxPoint(c.x, c.y));
  const wxSize size = ConvertDialogToPixels(wxSize(c.cx, c.cy));
  wxWindow* window = nullptr;
  switch (c.kind) {
    case ControlKind::kStatic: {
      long align = wxALIGN_LEFT;
      if ((c.style & SS_TYPEMASK) == SS_CENTER) align = wxALIGN_CENTRE_HORIZONTAL;
      if ((c.style & SS_TYPEMASK) == SS_RIGHT) align = wxALIGN_RIGHT;
      auto* text = new wxStaticText(this, wxID_ANY, wxString(), position, size, align | wxST_NO_AUTORESIZE);
      SetStaticText(text, c);
      window = text;
      break;
    }
    case ControlKind::kPicture: {
      // The control takes the size of its bitmap.
      window = new wxStaticBitmap(this, wxID_ANY, BitmapResource(c.bitmapId), position);
      break;
    }
    case ControlKind::kButton: {
      auto* button = new wxButton(this, wxID_ANY, WindowText(c.text), position, size);
      buttonIds_[button->GetId()] = c.id;
      window = button;
      break;
    }
    case ControlKind::kProgress: {
      auto* gauge = new wxGauge(this, wxID_ANY, 100, position, size, wxGA_HORIZONTAL | wxGA_SMOOTH);
      window = gauge;
      controls_[c.handle] = window;
      Update(c, Change::kProgressRange);
      break;
    }
    default:
      return;  // no control of that class is used here
  }
  window->Enable(c.enabled);
  if (!(c.style & WS_VISIBLE)) window->Hide();
  controls_[c.handle] = window;
}

void WxDialog::Update(const WindowState& w, Change change) {
  wxWindow* window = w.kind == ControlKind::kDialog ? this : nullptr;
  if (!window) {
    auto it = controls_.find(w.handle);
    if (it == controls_.end()) return;
    window = it->second;
  }
  switch (change) {
    case Change::kText:
      if (window == this) SetTitle(WindowText(w.text));
      else if (auto* text = dynamic_cast<wxStaticText*>(window)) SetStaticText(text, w);
      else window->SetLabel(WindowText(w.text));
      break;
    case Change::kEnabled:
      window->Enable(w.enabled);
      KeepKeyboardFocus();
      break;
    case Change::kProgressRange:
    case Change::kProgressPosition:
      if (auto* gauge = dynamic_cast<wxGauge*>(window)) {
        const long long span = static_cast<long long>(w.rangeUpper) - w.rangeLower;
        const int range = span > 0 ? static_cast<int>(span) : 1;
        const long long value = static_cast<long long>(w.position) - w.rangeLower;
        gauge->SetRange(range);
        // clang-format off
        gauge->SetValue(static_cast<int>(value < 0 ? 0 : value > range ? range : value));
        // clang-format on
      }
      break;
    case Change::kIcon:
      SetIcons(IconBundle(w.bigIcon, w.smallIcon));
      break;
    case Change::kMenu:
      break;  // the window manager owns the system menu here
  }
}

// A disabled control loses the focus; the dialog keeps it then, so that Esc and Enter
// still reach it.
void WxDialog::KeepKeyboardFocus() {
  wxWindow* focus = FindFocus();
  if (!focus || !focus->IsEnabled()) SetFocus();
}

void WxDialog::OnButton(wxCommandEvent& event) {
  auto it = buttonIds_.find(event.GetId());
  if (it != buttonIds_.end()) ClickButton(hwnd_, it->second);
}

void WxDialog::OnCharHook(wxKeyEvent& event) {
  const int key = event.GetKeyCode();
  if (key == WXK_ESCAPE) {
    PressKey(hwnd_, VK_ESCAPE, 0);
    return;
  }
  if (key == WXK_RETURN || key == WXK_NUMPAD_ENTER) {
    // A focused button takes Enter itself; otherwise Enter is the OK command.
    if (dynamic_cast<wxButton*>(FindFocus())) {
      event.Skip();
      return;
    }
    PressKey(hwnd_, VK_RETURN, 0);
    return;
  }
  event.Skip();
}

void WxDialog::OnCloseWindow(wxCloseEvent& event) {
  if (event.CanVeto()) event.Veto();
  PressCloseBox(hwnd_);
}

// A window destroyed from outside is the close box pressed, once, when the dialog's own
// loop runs again: a box open at that moment is answered first. While a worker runs the
// close is refused as usual, and the worker ends the process.
void WxDialog::OnIdle(wxIdleEvent& event) {
  event.Skip();
  if (!closePending_ || OtherModalRuns(this)) return;
  closePending_ = false;
  PressCloseBox(hwnd_);
}

void WxDialog::OnPaintWindow(wxPaintEvent&) {
  wxPaintDC dc(this);
  painter_ = &dc;
  PaintWindow(hwnd_);
  painter_ = nullptr;
}

}  // namespace qymfc::detail

// The default processing of each kind of window: what the window system does with a
// message that no handler took. Runs on the window's thread.
#include <algorithm>
#include <cstring>

#include <commctrl.h>
#include <win32/winuser.h>

#include <window_system/front_end.h>
#include <window_system/window_system.h>

namespace qymfc::detail {

namespace {

LRESULT SetText(WindowState& w, LPARAM lParam) {
  const char* text = reinterpret_cast<const char*>(lParam);
  w.text = text ? text : "";
  CurrentFrontEnd().Changed(w, Change::kText);
  return TRUE;
}

LRESULT GetText(const WindowState& w, WPARAM wParam, LPARAM lParam) {
  char* buffer = reinterpret_cast<char*>(lParam);
  if (!buffer || wParam == 0) return 0;
  const size_t n = std::min(w.text.size(), static_cast<size_t>(wParam) - 1);
  std::memcpy(buffer, w.text.data(), n);
  buffer[n] = '\0';
  return static_cast<LRESULT>(n);
}

int Clamp(const WindowState& w, int position) {
  const int low = std::min(w.rangeLower, w.rangeUpper), high = std::max(w.rangeLower, w.rangeUpper);
  return std::clamp(position, low, high);
}

LRESULT ProgressProc(WindowState& w, UINT message, WPARAM wParam, LPARAM lParam, bool& handled) {
  handled = true;
  switch (message) {
    case PBM_SETRANGE:
    case PBM_SETRANGE32: {
      const LRESULT previous = static_cast<LRESULT>(MAKEWPARAM(w.rangeLower, w.rangeUpper));
      if (message == PBM_SETRANGE) {
        w.rangeLower = LOWORD(lParam);
        w.rangeUpper = HIWORD(lParam);
      } else {
        w.rangeLower = static_cast<int>(wParam);
        w.rangeUpper = static_cast<int>(lParam);
      }
      CurrentFrontEnd().Changed(w, Change::kProgressRange);
      const int clamped = Clamp(w, w.position);
      if (clamped != w.position) {
        w.position = clamped;
        CurrentFrontEnd().Changed(w, Change::kProgressPosition);
      }
      return previous;
    }
    case PBM_SETPOS: {
      const int previous = w.position;
      w.position = Clamp(w, static_cast<int>(wParam));
      CurrentFrontEnd().Changed(w, Change::kProgressPosition);
      return previous;
    }
    default:
      handled = false;
      return 0;
  }
}

}  // namespace

LRESULT DefaultWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  WindowState* w = FindOwnWindow(hwnd);
  if (!w) return 0;
  if (w->kind == ControlKind::kProgress) {
    bool handled = false;
    const LRESULT result = ProgressProc(*w, message, wParam, lParam, handled);
    if (handled) return result;
  }
  switch (message) {
    case WM_SETTEXT:
      return SetText(*w, lParam);
    case WM_GETTEXT:
      return GetText(*w, wParam, lParam);
    case WM_GETTEXTLENGTH:
      return static_cast<LRESULT>(w->text.size());
    case WM_SETICON: {
      HICON& slot = wParam == ICON_BIG ? w->bigIcon : w->smallIcon;
      const HICON previous = slot;
      slot = reinterpret_cast<HICON>(lParam);
      CurrentFrontEnd().Changed(*w, Change::kIcon);
      return reinterpret_cast<LRESULT>(previous);
    }
    case WM_SYSCOMMAND:
      if ((wParam & 0xFFF0) == SC_CLOSE) SendWindowMessage(hwnd, WM_CLOSE, 0, 0);
      return 0;
    case WM_CLOSE:
      // A dialog turns the close box into its Cancel command.
      if (w->kind == ControlKind::kDialog) SendWindowMessage(hwnd, WM_COMMAND, IDCANCEL, 0);
      return 0;
    default:
      return 0;
  }
}

}  // namespace qymfc::detail

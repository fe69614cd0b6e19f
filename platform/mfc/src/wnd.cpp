/*
 * Implements CWnd on the window system. Each method that reads or changes window state does so on
 * the window's home thread, through RunOnWindowThread or SendWindowMessage. WindowProc records the
 * message being handled in a thread-local, tries the message map, and falls back to DefWindowProc,
 * which is DefaultWindowProc. Default replays the recorded message. SubclassWindow binds an object
 * to a handle, and the destructor unbinds it.
 */
#include <qymfc/wnd.h>

#include <window_system/front_end.h>
#include <window_system/window_system.h>

namespace {

struct CurrentMessage {
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
};

// The message each thread is handling, for Default().
thread_local CurrentMessage t_current{0, 0, 0};

// The dialog-unit size of the template's font (8-point MS Shell Dlg at 96 dots per
// inch: 6 by 13 pixels), for front ends that have no window to measure.
constexpr int kBaseUnitX = 6, kBaseUnitY = 13;

}  // namespace

using qymfc::detail::CurrentFrontEnd;
using qymfc::detail::FindOwnWindow;
using qymfc::detail::RunOnWindowThread;
using qymfc::detail::WindowState;

// The map is empty, so a plain CWnd leaves every message to DefWindowProc.
BEGIN_MESSAGE_MAP(CWnd, CCmdTarget)
END_MESSAGE_MAP()

CWnd::~CWnd() {
  // Unbinds only on the window's home thread, and only while the window is still bound to this
  // object.
  if (WindowState* w = FindOwnWindow(m_hWnd); w && w->object == this) w->object = nullptr;
}

BOOL CWnd::SubclassWindow(HWND hWnd) {
  const LRESULT bound = RunOnWindowThread(
      hWnd,
      [&]() -> LRESULT {
        WindowState* w = FindOwnWindow(hWnd);
        // Fails when the window is gone or another object is bound; binding the same object again
        // succeeds.
        if (!w || (w->object && w->object != this)) return FALSE;
        w->object = this;
        return TRUE;
      },
      FALSE);
  // m_hWnd changes only when the binding took.
  if (bound) m_hWnd = hWnd;
  return static_cast<BOOL>(bound);
}

LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  return qymfc::detail::SendWindowMessage(m_hWnd, message, wParam, lParam);
}

void CWnd::SetWindowText(LPCTSTR lpszString) { SendMessage(WM_SETTEXT, 0, reinterpret_cast<LPARAM>(lpszString)); }

// Returns nonzero when the window was disabled before the call. On an unknown window it returns
// FALSE.
BOOL CWnd::EnableWindow(BOOL bEnable) {
  return static_cast<BOOL>(RunOnWindowThread(
      m_hWnd,
      [&]() -> LRESULT {
        WindowState* w = FindOwnWindow(m_hWnd);
        if (!w) return FALSE;
        const bool wasDisabled = !w->enabled;
        if (w->enabled != static_cast<bool>(bEnable)) {
          w->enabled = bEnable;
          CurrentFrontEnd().Changed(*w, qymfc::detail::Change::kEnabled);
          // WM_ENABLE is sent only on an actual change, and runs directly because this is the home
          // thread.
          qymfc::detail::SendWindowMessage(m_hWnd, WM_ENABLE, bEnable ? TRUE : FALSE, 0);
        }
        return wasDisabled;
      },
      FALSE));
}

void CWnd::SetDlgItemText(int nID, LPCTSTR lpszString) {
  // An unknown id gives a null child, for which the send does nothing and returns 0.
  qymfc::detail::SendWindowMessage(qymfc::detail::ChildWindow(m_hWnd, nID), WM_SETTEXT, 0,
                                   reinterpret_cast<LPARAM>(lpszString));
}

CMenu* CWnd::GetSystemMenu(BOOL bRevert) const {
  return reinterpret_cast<CMenu*>(RunOnWindowThread(
      m_hWnd,
      [&]() -> LRESULT {
        WindowState* w = FindOwnWindow(m_hWnd);
        // A window without WS_SYSMENU has no system menu and gets null.
        if (!w || !(w->style & WS_SYSMENU)) return 0;
        if (bRevert) {  // back to the standard menu; no menu is handed out
          w->systemMenu.clear();
          CurrentFrontEnd().Changed(*w, qymfc::detail::Change::kMenu);
          return 0;
        }
        // The CMenu is made once per window and owned by its state. Its handle is the window's own
        // handle.
        if (!w->systemMenuObject) {
          w->systemMenuObject = std::make_unique<CMenu>();
          w->systemMenuObject->m_hMenu = reinterpret_cast<HMENU>(m_hWnd);
        }
        return reinterpret_cast<LRESULT>(w->systemMenuObject.get());
      },
      0));
}

HICON CWnd::SetIcon(HICON hIcon, BOOL bBigIcon) {
  return reinterpret_cast<HICON>(
      SendMessage(WM_SETICON, bBigIcon ? ICON_BIG : ICON_SMALL, reinterpret_cast<LPARAM>(hIcon)));
}

BOOL CWnd::IsIconic() const {
  return static_cast<BOOL>(RunOnWindowThread(
      m_hWnd,
      [&]() -> LRESULT {
        const WindowState* w = FindOwnWindow(m_hWnd);
        // A gone window counts as not iconic.
        return w && CurrentFrontEnd().IsIconic(*w);
      },
      FALSE));
}

void CWnd::GetClientRect(LPRECT lpRect) const {
  *lpRect = RECT{0, 0, 0, 0};
  RunOnWindowThread(
      m_hWnd,
      [&]() -> LRESULT {
        const WindowState* w = FindOwnWindow(m_hWnd);
        if (!w) return 0;
        int width = 0, height = 0;
        // Without a measured size, dialog units convert: cx*6/4 by cy*13/8. Example: 200 by 100
        // units gives 300 by 162 pixels.
        if (!CurrentFrontEnd().ClientSize(*w, width, height)) {
          width = w->cx * kBaseUnitX / 4;
          height = w->cy * kBaseUnitY / 8;
        }
        lpRect->right = width;
        lpRect->bottom = height;
        return 0;
      },
      0);
}

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  // Saves the outer message, so a handler that sends another message on this thread finds its own
  // message again for Default afterwards.
  const CurrentMessage outer = t_current;
  t_current = {message, wParam, lParam};
  LRESULT result = 0;
  if (!OnWndMsg(message, wParam, lParam, &result)) result = DefWindowProc(message, wParam, lParam);
  t_current = outer;
  return result;
}

BOOL CWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
  // A WM_COMMAND is looked up by its notify code (high word) and id (low word); other messages by
  // message alone.
  const AFX_MSGMAP_ENTRY* entry = message == WM_COMMAND ? FindMessageEntry(WM_COMMAND, HIWORD(wParam), LOWORD(wParam))
                                                        : FindMessageEntry(message, 0, 0);
  if (!entry) return FALSE;
  *pResult = entry->pfn(this, wParam, lParam);
  return TRUE;
}

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  return qymfc::detail::DefaultWindowProc(m_hWnd, message, wParam, lParam);
}

// Outside any WindowProc this replays message 0 with zero parameters.
LRESULT CWnd::Default() { return DefWindowProc(t_current.message, t_current.wParam, t_current.lParam); }

void CWnd::OnSysCommand(UINT, LPARAM) { Default(); }
void CWnd::OnPaint() { Default(); }

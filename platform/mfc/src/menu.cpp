/*
 * Records system-menu items on the window that the menu's handle stands for, on that window's
 * thread, then tells the front end of the change.
 */
#include <qymfc/menu.h>

#include <window_system/front_end.h>
#include <window_system/window_system.h>

using qymfc::detail::CurrentFrontEnd;
using qymfc::detail::FindOwnWindow;
using qymfc::detail::RunOnWindowThread;
using qymfc::detail::WindowState;

// A system menu's handle is its window's.
BOOL CMenu::AppendMenu(UINT nFlags, UINT_PTR nIDNewItem, LPCTSTR lpszNewItem) {
  const HWND owner = reinterpret_cast<HWND>(m_hMenu);
  // Only a separator may come without text.
  if (!(nFlags & MF_SEPARATOR) && !lpszNewItem) return FALSE;
  return static_cast<BOOL>(RunOnWindowThread(
      owner,
      [&]() -> LRESULT {
        WindowState* w = FindOwnWindow(owner);
        // The window may be gone by the time the call runs; then nothing is added.
        if (!w) return FALSE;
        w->systemMenu.push_back({nFlags, nIDNewItem, (nFlags & MF_SEPARATOR) ? "" : lpszNewItem});
        CurrentFrontEnd().Changed(*w, qymfc::detail::Change::kMenu);
        return TRUE;
      },
      FALSE));
}

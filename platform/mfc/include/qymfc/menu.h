// CMenu: a window's system menu, to which items can be appended.
#pragma once

#include <win32/types.h>
#include <win32/winuser.h>

class CMenu {
 public:
  CMenu() = default;
  CMenu(const CMenu&) = delete;
  CMenu& operator=(const CMenu&) = delete;

  // MF_SEPARATOR, or MF_STRING with the command and its text.
  BOOL AppendMenu(UINT nFlags, UINT_PTR nIDNewItem = 0, LPCTSTR lpszNewItem = nullptr);

  HMENU m_hMenu = nullptr;
};

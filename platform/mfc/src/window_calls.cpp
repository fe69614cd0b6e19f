#include <qymfc/window_calls.h>

#include <win32/winuser.h>

#include <window_system/window_system.h>

BOOL IsWindow(HWND hWnd) { return qymfc::detail::WindowExists(hWnd); }

// The icon size of the desktops this runs on, as Windows' default.
int GetSystemMetrics(int nIndex) { return nIndex == SM_CXICON || nIndex == SM_CYICON ? 32 : 0; }

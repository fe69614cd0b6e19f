// The window system knows its controls from the start: registering them only checks
// the request.
#include <commctrl.h>

BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX* picce) {
  return picce && picce->dwSize == sizeof(INITCOMMONCONTROLSEX);
}

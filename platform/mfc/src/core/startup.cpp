// The start-up facilities of the class library that have nothing to do here beyond
// being called: common controls, visual manager, control-bar clean-up.
#include <commctrl.h>

#include <qymfc/control_bars.h>

BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX* picce) {
  return picce && picce->dwSize == sizeof(INITCOMMONCONTROLSEX);
}

IMPLEMENT_DYNAMIC(CMFCVisualManager, CObject)
IMPLEMENT_DYNAMIC(CMFCVisualManagerWindows, CMFCVisualManager)

void CMFCVisualManager::SetDefaultManager(const CRuntimeClass*) {}

void ControlBarCleanUp() {}

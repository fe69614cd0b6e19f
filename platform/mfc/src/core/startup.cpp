// The start-up facilities of the class library that have nothing to do here beyond
// being called: common controls, visual manager, control-bar clean-up.
#include <atomic>

#include <commctrl.h>

#include <qymfc/control_bars.h>

namespace {

std::atomic<const CRuntimeClass*> g_defaultManager{nullptr};

}  // namespace

BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX* picce) {
  return picce && picce->dwSize == sizeof(INITCOMMONCONTROLSEX);
}

IMPLEMENT_DYNAMIC(CMFCVisualManager, CObject)
IMPLEMENT_DYNAMIC(CMFCVisualManagerWindows, CMFCVisualManager)

void CMFCVisualManager::SetDefaultManager(const CRuntimeClass* pRTI) { g_defaultManager.store(pRTI); }

const CRuntimeClass* CMFCVisualManager::GetDefaultManager() { return g_defaultManager.load(); }

void ControlBarCleanUp() { g_defaultManager.store(nullptr); }

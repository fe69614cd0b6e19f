// The start-up facilities of the class library's control bars: shell manager, visual
// manager, clean-up. The dialog uses none of them; they exist to be called.
#pragma once

#include <qymfc/object.h>

class CShellManager : public CObject {
 public:
  CShellManager() = default;
};

class CMFCVisualManager : public CObject {
  DECLARE_DYNAMIC(CMFCVisualManager)
 public:
  static void SetDefaultManager(const CRuntimeClass* pRTI);
};

class CMFCVisualManagerWindows : public CMFCVisualManager {
  DECLARE_DYNAMIC(CMFCVisualManagerWindows)
};

void ControlBarCleanUp();

// Common controls (commctrl.h subset): the progress bar and the registration of the
// control classes. Registration has nothing to do here: the window layer knows its
// controls from the start.
#pragma once

#ifndef RC_INVOKED
#include <win32/types.h>
#endif
#include <win32/winuser.h>

#define PROGRESS_CLASS "msctls_progress32"

#define PBS_SMOOTH 0x01

#define PBM_SETRANGE (WM_USER + 1)
#define PBM_SETPOS (WM_USER + 2)
#define PBM_SETRANGE32 (WM_USER + 6)

#define ICC_WIN95_CLASSES 0x000000FF

// A resource script reads the values above and none of the declarations below.
#ifndef RC_INVOKED

struct INITCOMMONCONTROLSEX {
  DWORD dwSize;
  DWORD dwICC;
};
typedef INITCOMMONCONTROLSEX* LPINITCOMMONCONTROLSEX;

// TRUE when the structure is well formed (dwSize is its size).
BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX* picce);

#endif  // RC_INVOKED

// The common controls: CProgressCtrl.
#pragma once

#include <afxwin.h>
#include <commctrl.h>

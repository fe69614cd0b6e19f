// Calls of the window system that are not members of a class.
#pragma once

#include <win32/types.h>

// SM_CXICON and SM_CYICON: the size of an icon as DrawIcon draws it; 0 for the rest.
int GetSystemMetrics(int nIndex);
BOOL IsWindow(HWND hWnd);

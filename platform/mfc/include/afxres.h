// Identifiers shared by the class library and resource scripts: the standard command
// and string numbers, the version block's number, and the window styles scripts use.
#pragma once

#include <win32/winuser.h>
#include <commctrl.h>

#define IDC_STATIC (-1)

#define VS_VERSION_INFO 1

// Standard commands and strings of the class library.
#define ID_HELP 0xE146
#define AFX_IDS_APP_TITLE 0xE000

// The class library's core: application and threads, windows, dialogs, buttons,
// strings, message maps, diagnostics.
#pragma once

#include <windows.h>

#include <afxres.h>
#include <afxstr.h>
#include <commctrl.h>
#include <qymfc/controls.h>
#include <qymfc/dialog.h>
#include <qymfc/gdi.h>
#include <qymfc/menu.h>
#include <qymfc/message_map.h>
#include <qymfc/object.h>
#include <qymfc/trace.h>
#include <qymfc/win_app.h>
#include <qymfc/win_thread.h>
#include <qymfc/window_calls.h>
#include <qymfc/wnd.h>

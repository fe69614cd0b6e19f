// The GUI front end, on wxWidgets: real windows laid out from the templates in dialog
// units, the toolkit's message boxes (a Yes/No box of its own) and its file dialog. All
// of it runs on the main thread, which is the dialogs' thread; other threads reach it
// through the sent-message queue.
#pragma once

#include <window_system/front_end.h>

namespace qymfc::detail {

// Opens the display; nullptr when it cannot be opened.
FrontEnd* MakeWxFrontEnd(const char* program);
// Releases the toolkit at the end of a normal run.
void ShutDownWxFrontEnd();

}  // namespace qymfc::detail

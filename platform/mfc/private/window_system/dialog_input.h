// The user's input to a dialog, as the front ends hand it over, on the dialog's thread.
// Each becomes the message the window system would send. While a worker thread runs,
// the requests to close the dialog (Esc, Enter without a button to press, the close
// box) are dropped: the worker uses the dialog until it ends the process.
#pragma once

#include <win32/types.h>

namespace qymfc::detail {

// A click on the control nID; nothing when it is disabled or not a button.
void ClickButton(HWND dialog, int nID);
// Esc, or Enter with the keyboard focus on the control focusId (0 for none): an enabled
// push button with the focus is pressed, otherwise Enter is the OK command.
void PressKey(HWND dialog, int virtualKey, int focusId);
void PressCloseBox(HWND dialog);
// A request to close from outside the window (a signal), on any thread: the close box of
// the dialog in its modal loop, carried out on its thread when it next looks.
void RequestClose();
void ChooseSystemCommand(HWND dialog, UINT nID);
void PaintWindow(HWND dialog);

// The control that has the keyboard focus after initialisation (the first enabled
// tab stop), for front ends that keep no focus of their own.
int InitialFocus(HWND dialog);

}  // namespace qymfc::detail

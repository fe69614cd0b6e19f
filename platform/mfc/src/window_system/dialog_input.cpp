/*
 * Plays the user's input into a dialog: clicks, Esc and Enter, the close box, system commands and
 * paints, and picks the control that first takes focus. Every path that would close the dialog
 * goes through CloseAllowed. While any worker runs, that check refuses the close and reports the
 * command it dropped to the front end. Messages go out through SendWindowMessage, so a caller on
 * another thread waits while the dialog's thread handles them.
 */
#include <window_system/dialog_input.h>

#include <win32/winuser.h>

#include <window_system/front_end.h>
#include <window_system/window_system.h>

namespace qymfc::detail {

namespace {

// false, after telling the front end, when a worker runs.
bool CloseAllowed(HWND dialog, int command) {
  if (WorkersAlive() == 0) return true;
  // A dialog owned by another thread gives no CloseIgnored event, but the close is refused all the
  // same.
  if (WindowState* w = FindOwnWindow(dialog)) CurrentFrontEnd().CloseIgnored(*w, command);
  return false;
}

// Requests from outside the window come on any thread; the dialog is only touched on its own.
void OnModalDialogThread(void (*action)(HWND)) {
  const HWND dialog = ModalDialog();
  // With no modal dialog running, the request is dropped.
  if (!dialog) return;
  // The caller blocks until the action has run on the dialog's thread.
  RunOnWindowThread(
      dialog,
      [dialog, action]() -> LRESULT {
        action(dialog);
        return 0;
      },
      0);
}

}  // namespace

void ClickButton(HWND dialog, int nID) {
  const HWND control = ChildWindow(dialog, nID);
  const WindowState* c = FindOwnWindow(control);
  // Missing controls, controls that are not buttons and disabled buttons ignore the click.
  // FindOwnWindow also gives null off the control's own thread.
  if (!c || c->kind != ControlKind::kButton || !c->enabled) return;
  // The id goes in the low word and BN_CLICKED in the high word, with the control's handle as
  // lParam.
  SendWindowMessage(dialog, WM_COMMAND, MAKEWPARAM(nID, BN_CLICKED), reinterpret_cast<LPARAM>(control));
}

void PressKey(HWND dialog, int virtualKey, int focusId) {
  if (virtualKey == VK_ESCAPE) {
    if (CloseAllowed(dialog, IDCANCEL)) SendWindowMessage(dialog, WM_COMMAND, IDCANCEL, 0);
    return;
  }
  if (virtualKey != VK_RETURN) return;
  // Enter on a focused enabled button clicks it without the worker check; any other Enter becomes
  // IDOK.
  if (focusId != 0) {
    const WindowState* c = FindOwnWindow(ChildWindow(dialog, focusId));
    if (c && c->kind == ControlKind::kButton && c->enabled) {
      ClickButton(dialog, focusId);
      return;
    }
  }
  if (CloseAllowed(dialog, IDOK)) SendWindowMessage(dialog, WM_COMMAND, IDOK, 0);
}

void PressCloseBox(HWND dialog) {
  // SC_CLOSE reaches DefaultWindowProc, which sends WM_CLOSE, and a dialog turns that into
  // IDCANCEL.
  if (CloseAllowed(dialog, IDCANCEL)) SendWindowMessage(dialog, WM_SYSCOMMAND, SC_CLOSE, 0);
}

void RequestClose() { OnModalDialogThread(PressCloseBox); }

void ChooseSystemCommand(HWND dialog, UINT nID) {
  // The low four bits of a system command are masked off before the compare.
  if ((nID & 0xFFF0) == SC_CLOSE) {
    PressCloseBox(dialog);
    return;
  }
  SendWindowMessage(dialog, WM_SYSCOMMAND, nID, 0);
}

void PaintWindow(HWND dialog) { SendWindowMessage(dialog, WM_PAINT, 0, 0); }

int InitialFocus(HWND dialog) {
  const WindowState* d = FindOwnWindow(dialog);
  if (!d) return 0;
  // Children are searched in the order they were added. The first one with a tab stop that is
  // visible and enabled wins; 0 means none.
  for (HWND child : d->children) {
    const WindowState* c = FindOwnWindow(child);
    if (c && (c->style & WS_TABSTOP) && (c->style & WS_VISIBLE) && c->enabled) return c->id;
  }
  return 0;
}

}  // namespace qymfc::detail

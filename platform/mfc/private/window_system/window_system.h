// The windows of the process and the messages between threads.
//
// Each window belongs to the thread that made it. A call from another thread is
// queued for the window's thread, whose loops (the modal loop, a box's loop) carry it
// out while the caller waits, as SendMessage does. A handle whose window is gone, or
// never was, makes a call fail at once: handles are never reused.
//
// When the process ends through exit() on a worker while the user-interface thread is
// in its loops, that thread is parked first, so that nothing runs on it while the
// exit processing destroys the process's objects.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include <win32/types.h>

#include <window_system/window_state.h>

namespace qymfc::detail {

// Registers a window for the calling thread, as the last child of its parent if it
// has one, and gives its handle.
HWND AddWindow(std::unique_ptr<WindowState> state);
// Removes a dialog and its controls; the callers still waiting on them get failure.
void RemoveDialogWindows(HWND dialog);

// The state of a window of the calling thread; nullptr when it is gone or belongs to
// another thread.
WindowState* FindOwnWindow(HWND hwnd);
bool WindowExists(HWND hwnd);
HWND ChildWindow(HWND parent, int id);

// Runs fn on the window's thread and gives its result, or failure when the window is
// gone before it runs.
LRESULT RunOnWindowThread(HWND hwnd, const std::function<LRESULT()>& fn, LRESULT failure);

// Sends a message: the window's procedure, on the window's thread.
LRESULT SendWindowMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// The window's default processing (what DefWindowProc does for its kind).
LRESULT DefaultWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// Runs the calls queued for the calling thread's windows. The loops of the front ends
// call it whenever they are woken.
void DrainSentMessages();
// The calls of other threads queued for the calling thread's windows, not carried out yet.
int SentMessagesWaiting();

// The dialog's modal loop runs on the calling thread (from creation to removal).
void EnterModal(HWND dialog);
void LeaveModal(HWND dialog);
// The dialog whose modal loop was entered last and has not been left; nullptr when none.
HWND ModalDialog();

// Worker threads started by AfxBeginThread that have not returned.
void WorkerStarted();
void WorkerEnded();
int WorkersAlive();

}  // namespace qymfc::detail

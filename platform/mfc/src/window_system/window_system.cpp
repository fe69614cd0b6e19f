/*
 * Keeps every window in one process-wide table under one mutex, and gives each window the thread
 * that added it as its home. Work on a window from another thread is queued as a Request. The
 * caller then blocks until the home thread runs it in DrainSentMessages, after the front end's
 * Wake has stirred that thread's loop. The same state tracks the stack of modal dialogs and the
 * number of live workers. At exit it parks the user-interface thread so that exit processing can
 * go on.
 */
#include <window_system/window_system.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <map>
#include <vector>

#include <qymfc/wnd.h>

#include <window_system/front_end.h>
#include <window_system/worker_signals.h>

namespace qymfc::detail {

namespace {

struct Request {
  HWND hwnd = nullptr;
  std::thread::id thread;
  // Points at the caller's function; it stays valid because the caller waits until done is set.
  const std::function<LRESULT()>* fn = nullptr;
  LRESULT result = 0;
  bool done = false;
  std::condition_variable finished;
};

// Lives for the whole process, exit processing included: a worker may still wait on
// its lock while the process ends.
struct System {
  std::mutex lock;
  std::map<HWND, std::unique_ptr<WindowState>> windows;
  // Handles start at 0x1000 and step by 0x10, so none is null and none repeats.
  uintptr_t nextHandle = 0x1000;
  std::deque<Request*> queue;

  std::thread::id modalThread;     // the thread in a modal loop; none when no dialog runs
  std::vector<HWND> modalDialogs;  // in modal loops, innermost last
  bool exitHookInstalled = false;
  bool parkRequested = false;
  bool parked = false;
  std::condition_variable parkChanged;

  std::atomic<int> workers{0};
};

System& Sys() {
  // Allocated on the heap and never deleted, so no destructor runs during exit.
  static System* system = new System;
  return *system;
}

// Runs at the start of exit processing. When a worker ends the process while the
// user-interface thread is in its loops, that thread stops at its next look at the queue
// and stays stopped; then the exit processing can destroy the objects it used.
void ParkUserInterfaceThread() {
  System& s = Sys();
  std::unique_lock<std::mutex> guard(s.lock);
  // Nothing to park when no dialog runs or when exit runs on the modal thread itself.
  if (s.modalDialogs.empty() || s.modalThread == std::this_thread::get_id()) return;
  s.parkRequested = true;
  guard.unlock();
  // Wake is called without the lock held, so the loop can reach DrainSentMessages and see the
  // request.
  CurrentFrontEnd().Wake();
  guard.lock();
  // A thread busy outside its loops cannot answer; the exit goes on after a while.
  s.parkChanged.wait_for(guard, std::chrono::seconds(5), [&] { return s.parked; });
}

// The caller holds the lock; it is released so the exiting thread can take it, then this thread
// sleeps forever.
[[noreturn]] void Park(std::unique_lock<std::mutex>& guard) {
  System& s = Sys();
  s.parked = true;
  s.parkChanged.notify_all();
  guard.unlock();
  for (;;) pause();
}

}  // namespace

// The calling thread becomes the window's home. A parent missing from the table is not linked,
// though the child is still added.
HWND AddWindow(std::unique_ptr<WindowState> state) {
  System& s = Sys();
  std::lock_guard<std::mutex> guard(s.lock);
  const HWND handle = reinterpret_cast<HWND>(s.nextHandle);
  s.nextHandle += 0x10;
  state->handle = handle;
  state->thread = std::this_thread::get_id();
  if (state->parent) {
    auto parent = s.windows.find(state->parent);
    if (parent != s.windows.end()) parent->second->children.push_back(handle);
  }
  s.windows[handle] = std::move(state);
  return handle;
}

void RemoveDialogWindows(HWND dialog) {
  System& s = Sys();
  std::vector<std::unique_ptr<WindowState>> removed;  // destroyed outside the lock
  {
    std::lock_guard<std::mutex> guard(s.lock);
    auto it = s.windows.find(dialog);
    if (it == s.windows.end()) return;
    // Only direct children are removed.
    for (HWND child : it->second->children) {
      auto c = s.windows.find(child);
      if (c == s.windows.end()) continue;
      removed.push_back(std::move(c->second));
      s.windows.erase(c);
    }
    removed.push_back(std::move(it->second));
    s.windows.erase(it);
  }
  // Callers that queued a call before the window went find it gone now.
  DrainSentMessages();
}

WindowState* FindOwnWindow(HWND hwnd) {
  System& s = Sys();
  std::lock_guard<std::mutex> guard(s.lock);
  auto it = s.windows.find(hwnd);
  // A window of another thread counts as absent, so state is only handed out on its home thread.
  if (it == s.windows.end() || it->second->thread != std::this_thread::get_id()) return nullptr;
  return it->second.get();
}

// Unlike FindOwnWindow, this answers for any thread.
bool WindowExists(HWND hwnd) {
  System& s = Sys();
  std::lock_guard<std::mutex> guard(s.lock);
  return s.windows.count(hwnd) != 0;
}

HWND ChildWindow(HWND parent, int id) {
  System& s = Sys();
  std::lock_guard<std::mutex> guard(s.lock);
  auto it = s.windows.find(parent);
  if (it == s.windows.end()) return nullptr;
  for (HWND child : it->second->children) {
    auto c = s.windows.find(child);
    if (c != s.windows.end() && c->second->id == id) return child;
  }
  return nullptr;
}

LRESULT RunOnWindowThread(HWND hwnd, const std::function<LRESULT()>& fn, LRESULT failure) {
  System& s = Sys();
  std::unique_lock<std::mutex> guard(s.lock);
  auto it = s.windows.find(hwnd);
  if (it == s.windows.end()) return failure;
  // On the home thread the function runs directly; queueing it would wait on this very thread.
  if (it->second->thread == std::this_thread::get_id()) {
    guard.unlock();
    return fn();
  }
  Request request;
  request.hwnd = hwnd;
  request.thread = it->second->thread;
  request.fn = &fn;
  s.queue.push_back(&request);
  guard.unlock();
  CurrentFrontEnd().Wake();
  guard.lock();
  // No timeout: if the home thread never drains, the caller waits forever. The wait releases the
  // lock meanwhile.
  request.finished.wait(guard, [&] { return request.done; });
  return request.result;
}

void DrainSentMessages() {
  System& s = Sys();
  const std::thread::id self = std::this_thread::get_id();
  std::unique_lock<std::mutex> guard(s.lock);
  for (;;) {
    // Parking is checked before each request, so a parked thread runs nothing more.
    if (s.parkRequested && s.modalThread == self) Park(guard);
    auto it = s.queue.begin();
    while (it != s.queue.end() && (*it)->thread != self) ++it;
    if (it == s.queue.end()) return;
    Request* request = *it;
    s.queue.erase(it);
    // A request for a window removed since it was queued gets 0 without running.
    const bool alive = s.windows.count(request->hwnd) != 0;
    guard.unlock();
    // Runs unlocked, so the function can itself send messages.
    const LRESULT result = alive ? (*request->fn)() : 0;
    guard.lock();
    request->result = result;
    request->done = true;
    request->finished.notify_one();
  }
}

int SentMessagesWaiting() {
  System& s = Sys();
  const std::thread::id self = std::this_thread::get_id();
  std::lock_guard<std::mutex> guard(s.lock);
  return static_cast<int>(std::count_if(s.queue.begin(), s.queue.end(), [&](const Request* r) { return r->thread == self; }));
}

LRESULT SendWindowMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  // Captures by reference, which holds because RunOnWindowThread does not return before deliver
  // has run.
  const std::function<LRESULT()> deliver = [&]() -> LRESULT {
    WindowState* state = FindOwnWindow(hwnd);
    if (!state) return 0;
    // A bound CWnd takes the message first; an unbound window gets the default processing.
    if (state->object) return state->object->WindowProc(message, wParam, lParam);
    return DefaultWindowProc(hwnd, message, wParam, lParam);
  };
  return RunOnWindowThread(hwnd, deliver, 0);
}

void EnterModal(HWND dialog) {
  System& s = Sys();
  std::lock_guard<std::mutex> guard(s.lock);
  if (!s.exitHookInstalled) {
    s.exitHookInstalled = true;
    // The exit hook is installed once, on the first modal loop.
    std::atexit(ParkUserInterfaceThread);
  }
  s.modalThread = std::this_thread::get_id();
  s.modalDialogs.push_back(dialog);
}

void LeaveModal(HWND dialog) {
  System& s = Sys();
  std::lock_guard<std::mutex> guard(s.lock);
  // Nested dialogs pop their own entry; modalThread is cleared only when none is left.
  std::erase(s.modalDialogs, dialog);
  if (s.modalDialogs.empty()) s.modalThread = std::thread::id();
}

HWND ModalDialog() {
  System& s = Sys();
  std::lock_guard<std::mutex> guard(s.lock);
  return s.modalDialogs.empty() ? nullptr : s.modalDialogs.back();
}

void WorkerStarted() {
  ++Sys().workers;
  UpdateWorkerSignals();
}

void WorkerEnded() {
  --Sys().workers;
  UpdateWorkerSignals();
  // Wakes the loop so it notices the worker count changed.
  CurrentFrontEnd().Wake();
}

int WorkersAlive() { return Sys().workers.load(); }

}  // namespace qymfc::detail

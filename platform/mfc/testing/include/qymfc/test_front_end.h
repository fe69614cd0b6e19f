// The test double of the front ends: runs dialogs in-process without a screen, answers
// message boxes and file dialogs from a script, plays the user's input from the script,
// and records what the user would have seen.
//
// Every event is recorded on the dialog's thread, in the order the user would see it;
// requests of worker threads are carried out there too, while the worker waits.
#pragma once

#include <chrono>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <win32/types.h>

class CWnd;

namespace qymfc::test {

enum class EventKind {
  kDialogCreated,  // id: template; text: the template's caption
  kDialogShown,    // id: template; text: the title when shown
  kDialogEnded,    // id: template; result: what DoModal gives
  kTitle,          // text: the new window title
  kControlText,    // id: control; text
  kEnable,         // id: control (0: the dialog); value: 1 enabled, 0 disabled
  kProgressRange,  // id: control; value: lower; value2: upper
  kProgressPos,    // id: control; value: position
  kIcon,           // value: the big icon's resource, value2: the small icon's (0: none)
  kMenuItem,       // type: MF_ flags; id: command; text: item text (empty for a separator)
  kMessageBox,     // text; caption; type: MB_TYPEMASK bits; icon: MB_ICONMASK bits; result
  kFileDialog,     // caption: default extension; text: initial name; type: flags; result
                   // IDOK or IDCANCEL; path: the answer before the extension is added
  kDrawIcon,       // value: x; value2: y; id: the icon's resource
  kCloseIgnored,   // id: the command dropped, IDCANCEL (Esc, close box) or IDOK (Enter)
  kTrace,          // caption: category ("" for none); value: level; text
};

struct Event {
  EventKind kind = EventKind::kTrace;
  int id = 0;
  std::string text;
  std::string caption;
  std::string path;
  UINT type = 0;
  UINT icon = 0;
  int value = 0;
  int value2 = 0;
  int result = 0;
  bool fromOtherThread = false;  // boxes and file dialogs: asked by a thread other than the dialog's
};

// What the user does, played by the modal loop whenever it has nothing else to do.
struct Input {
  // clang-format off
  enum class Kind { kClick, kKey, kCloseBox, kSysCommand, kPaint, kWaitWorkers, kCall };
  // clang-format on
  Kind kind = Kind::kCall;
  int id = 0;                  // kClick: control; kKey: VK_ESCAPE or VK_RETURN; kSysCommand: command
  std::function<void()> call;  // kCall: runs on the dialog's thread

  static Input Click(int controlId);
  static Input Key(int virtualKey);  // Enter goes to the focused button, as Windows'
  static Input CloseBox();
  static Input SysCommand(int command);
  static Input Paint();
  static Input WaitWorkers();  // the next input waits until no worker thread runs
  static Input Call(std::function<void()> fn);
};

struct Script {
  // Answers to message boxes, in order. Once used up, an OK box answers IDOK and a
  // Yes/No box IDNO, as at the end of input.
  std::deque<int> boxAnswers;
  // Answers to file dialogs: a path answers OK with it, nullopt cancels. Once used up,
  // every file dialog is cancelled.
  std::deque<std::optional<std::string>> fileAnswers;
  std::deque<Input> inputs;
  // Once the inputs are used up and no worker runs, the dialog closes as Esc would.
  // Without it the loop waits for PostInput or EndDialog.
  bool closeWhenIdle = true;
  bool iconic = false;
  int clientWidth = 0, clientHeight = 0;  // 0: from the template's size
  // The first this many threads that AfxBeginThread is asked for cannot be created: it
  // gives NULL, as on a system out of resources.
  int failingThreadCreations = 0;
  // Called for every event as it is recorded, on the recording thread; a test that runs
  // a scenario in a child process can stream the events to its parent from here.
  std::function<void(const Event&)> listener;
};

// Makes the test double the front end of this process, with a fresh script and an
// empty record. Call it while no dialog runs.
void UseTestFrontEnd(Script script);

std::vector<Event> Events();
void ClearEvents();
// Adds an input at the end of the script's inputs; any thread.
void PostInput(Input input);
void SetIconic(bool iconic);

// A window as the window system holds it now. Read on the window's thread: from another
// thread the reader waits while that thread's loop carries the read out, as for a sent
// message. exists is false when the window is gone or never was.
struct WindowView {
  bool exists = false;
  std::string text;
  bool enabled = false;
  int rangeLower = 0, rangeUpper = 0, position = 0;  // progress bars
  int menuItems = 0;                                 // the dialog's system menu
  CWnd* object = nullptr;                            // the object bound to the window
};
WindowView ViewOf(HWND hwnd);
WindowView ViewOfControl(HWND dialog, int id);

// Worker threads started by AfxBeginThread whose procedure has not returned.
int WorkersAlive();

// On the dialog's thread, from an Input::Call: waits until `count` calls of worker
// threads wait for this thread (each worker blocked in its call, since this thread is
// busy here). false when the deadline passes first or no worker runs any more.
bool WaitForWaitingWorkerCalls(int count, std::chrono::milliseconds deadline);

// One event as one line of text and back, for streaming between processes.
std::string FormatEvent(const Event& event);
bool ParseEvent(const std::string& line, Event& event);
const char* KindName(EventKind kind);

}  // namespace qymfc::test

namespace qymfc {
using test::UseTestFrontEnd;
}

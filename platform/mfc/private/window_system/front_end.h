// What shows the dialogs and boxes to the user: the GUI or the terminal (or any other
// front end installed in their place). The window layer keeps the state (window_state.h)
// and tells the front end what changed; the front end runs the modal loops and hands the
// user's input back through dialog_input.h. Everything but Wake runs on the dialog's thread.
#pragma once

#include <string>

#include <win32/types.h>

#include <window_system/window_state.h>

namespace qymfc::detail {

// clang-format off
enum class Change { kText, kEnabled, kProgressRange, kProgressPosition, kIcon, kMenu };
// clang-format on

struct FileRequest {
  std::string defaultExtension;
  std::string fileName;  // the initial name
  std::string filter;    // "description|pattern|..."; empty for every file
  DWORD flags = 0;
};

class FrontEnd {
 public:
  virtual ~FrontEnd() = default;

  // The dialog's windows exist; make what shows them, hidden. false: it cannot be made.
  virtual bool Create(WindowState& dialog) = 0;
  virtual void Show(WindowState& dialog) = 0;
  // Handles input and sent messages (DrainSentMessages) until dialog.ended.
  virtual void RunModal(WindowState& dialog) = 0;
  // dialog.ended has just been set; a running loop must come back.
  virtual void EndModal(WindowState& dialog) = 0;
  virtual void Destroy(WindowState& dialog) = 0;

  virtual void Changed(WindowState& window, Change change) = 0;

  // Runs a modal box on this thread, handling sent messages while it waits. owner may be
  // nullptr. Gives IDOK, IDYES or IDNO.
  virtual int MessageBox(WindowState* owner, const std::string& text, const std::string& caption, UINT type,
                         bool fromOtherThread) = 0;
  // The file-open dialog; true with the chosen path, false when cancelled.
  virtual bool OpenFile(WindowState* owner, const FileRequest& request, std::string& path, bool fromOtherThread) = 0;

  // Any thread: a sent message waits, or the workers changed; the loop should look.
  virtual void Wake() = 0;

  virtual bool IsIconic(const WindowState& dialog);
  // The client area in pixels; false when the front end has no window to measure.
  virtual bool ClientSize(const WindowState& dialog, int& width, int& height);
  virtual void* BeginPaint(WindowState& window);
  virtual void EndPaint(WindowState& window, void* painter);
  virtual void DrawIcon(WindowState& window, void* painter, int x, int y, HICON icon);
  // A request to close was dropped: Esc, Enter, the close box or a signal while a worker
  // runs. The front end says so (kCloseRefused).
  virtual void CloseIgnored(WindowState& dialog, int command) = 0;
  virtual void Trace(const std::string& where, const char* category, UINT level, const std::string& text);
};

// What the front ends say when they drop a request to close.
inline constexpr char kCloseRefused[] = "(the update is running: the dialog cannot be closed now)";

// The front end of this process. When none was installed, the terminal front end.
FrontEnd& CurrentFrontEnd();
// Installs a front end for the rest of the process (it is never destroyed, since a
// worker may still reach it while the process ends).
void InstallFrontEnd(FrontEnd* frontEnd);

// The terminal front end, on this process's standard input and standard error.
FrontEnd* MakeTerminalFrontEnd();

}  // namespace qymfc::detail

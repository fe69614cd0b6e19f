#include "wx_front_end.h"

#include <wx/app.h>
#include <wx/filedlg.h>
#include <wx/image.h>
#include <wx/init.h>
#include <wx/log.h>
#include <wx/msgdlg.h>
#include <wx/generic/msgdlgg.h>
#include <wx/utils.h>

#include <cstdio>
#include <mutex>
#include <string>

#include <win32/winuser.h>

#include <window_system/window_system.h>
#include "wx_destroyed_window.h"
#include "wx_dialog.h"
#include "wx_pictures.h"
#include "wx_text.h"
#include "wx_yes_no_box.h"

namespace qymfc::detail {

namespace {

// The toolkit's application object: the class library's application object does the
// work, so there is nothing to do here.
class ToolkitApp : public wxApp {
 public:
  bool OnInit() override { return true; }
};

// Wake-ups come from worker threads; the lock keeps them from the toolkit's shut-down.
std::mutex g_toolkitLock;
bool g_started = false;

WxDialog* NativeOf(const WindowState* w) {
  if (!w) return nullptr;
  if (w->kind != ControlKind::kDialog) w = FindOwnWindow(w->parent);
  return w ? static_cast<WxDialog*>(w->native) : nullptr;
}

// Boxes are owned by the dialog once it is on the screen, and while it is there.
wxWindow* ParentFor(WindowState* owner) {
  WxDialog* dialog = NativeOf(owner);
  return dialog && owner->shown && dialog->IsShown() && !dialog->Gone() ? dialog : nullptr;
}

// A box or file dialog whose window another program destroyed can no longer be
// answered: it gives the answer that changes nothing.
void AnswerWhenDestroyed(wxDialog& box, int answer) {
  OnDestroyedFromOutside(box, [&box, answer] {
    if (box.IsModal()) box.EndModal(answer);
  });
}

// "description|pattern|...||" as the toolkit's wildcard; every file when empty.
wxString Wildcard(const std::string& filter) {
  std::string wildcard = filter;
  while (!wildcard.empty() && wildcard.back() == '|') wildcard.pop_back();
  return wildcard.empty() ? wxString(wxFileSelectorDefaultWildcardStr) : WindowText(wildcard);
}

class WxFrontEnd : public FrontEnd {
 public:
  bool Create(WindowState& dialog) override {
    dialog.native = new WxDialog(dialog);
    return true;
  }

  void Show(WindowState& dialog) override {
    WxDialog* native = NativeOf(&dialog);
    native->CentreOnScreen();
    native->CallAfter([native] { native->KeepKeyboardFocus(); });
  }

  void RunModal(WindowState& dialog) override {
    // Calls queued before the loop runs (a worker started during the initialisation)
    // are waiting for a wake-up that came before there was a loop to see it.
    Wake();
    NativeOf(&dialog)->ShowModal();
  }

  void EndModal(WindowState& dialog) override {
    WxDialog* native = NativeOf(&dialog);
    if (native && native->IsModal()) native->EndModal(dialog.result);
  }

  void Destroy(WindowState& dialog) override {
    delete NativeOf(&dialog);
    dialog.native = nullptr;
  }

  void Changed(WindowState& window, Change change) override {
    if (WxDialog* dialog = NativeOf(&window)) dialog->Update(window, change);
  }

  int MessageBox(WindowState* owner, const std::string& text, const std::string& caption, UINT type,
                 bool) override {
    long icon = 0;
    if ((type & MB_ICONMASK) == MB_ICONQUESTION) icon = wxICON_QUESTION;
    else if ((type & MB_ICONMASK) == MB_ICONEXCLAMATION) icon = wxICON_EXCLAMATION;
    if ((type & MB_TYPEMASK) == MB_YESNO) {
      WxYesNoBox box(ParentFor(owner), WindowText(text), WindowText(caption), icon);
      AnswerWhenDestroyed(box, wxID_NO);
      return box.ShowModal() == wxID_YES ? IDYES : IDNO;
    }
    // The generic box: GTK's native one leaves out the exclamation and question icons.
    // Esc and the close box answer OK, as they do on Windows.
    wxGenericMessageDialog box(ParentFor(owner), WindowText(text), WindowText(caption), wxOK | wxCENTRE | icon);
    AnswerWhenDestroyed(box, wxID_OK);
    box.ShowModal();
    return IDOK;
  }

  bool OpenFile(WindowState* owner, const FileRequest& request, std::string& path, bool) override {
    wxFileDialog dialog(ParentFor(owner), "Open", wxString(), WindowText(request.fileName),
                        Wildcard(request.filter), wxFD_OPEN);
    AnswerWhenDestroyed(dialog, wxID_CANCEL);
    if (dialog.ShowModal() != wxID_OK) return false;
    path = dialog.GetPath().utf8_string();
    return !path.empty();
  }

  void Wake() override {
    std::lock_guard<std::mutex> guard(g_toolkitLock);
    if (g_started && wxTheApp) wxTheApp->CallAfter([] { DrainSentMessages(); });
  }

  bool IsIconic(const WindowState& dialog) override {
    WxDialog* native = NativeOf(&dialog);
    return native && native->IsIconized();
  }

  bool ClientSize(const WindowState& dialog, int& width, int& height) override {
    WxDialog* native = NativeOf(&dialog);
    if (!native) return false;
    native->GetClientSize(&width, &height);
    return true;
  }

  void* BeginPaint(WindowState& window) override {
    WxDialog* native = NativeOf(&window);
    return native ? native->Painter() : nullptr;
  }

  void DrawIcon(WindowState&, void* painter, int x, int y, HICON icon) override {
    if (!painter || !icon) return;
    const wxIconBundle bundle = IconBundle(icon, icon);
    if (!bundle.IsEmpty()) static_cast<wxDC*>(painter)->DrawIcon(bundle.GetIcon(wxSize(32, 32)), x, y);
  }

  // The bell for the window; the line for the terminal the program was started from,
  // where Ctrl-C and Ctrl-\ come from.
  void CloseIgnored(WindowState&, int) override {
    wxBell();
    std::fprintf(stderr, "%s\n", kCloseRefused);
    std::fflush(stderr);
  }
};

}  // namespace

FrontEnd* MakeWxFrontEnd(const char* program) {
  static std::string name;
  static char* argv[2] = {nullptr, nullptr};
  name = program ? program : "";
  argv[0] = name.data();
  // Only the program's name goes to the toolkit: the command line is the firmware path,
  // not the toolkit's options.
  int argc = 1;
  wxApp::SetInstance(new ToolkitApp);
  wxDISABLE_DEBUG_SUPPORT();
  if (!wxEntryStart(argc, argv)) return nullptr;
  if (!wxTheApp || !wxTheApp->CallOnInit()) {
    wxEntryCleanup();
    return nullptr;
  }
  delete wxLog::SetActiveTarget(new wxLogStderr);
  wxInitAllImageHandlers();
  std::lock_guard<std::mutex> guard(g_toolkitLock);
  g_started = true;
  return new WxFrontEnd;
}

void ShutDownWxFrontEnd() {
  {
    std::lock_guard<std::mutex> guard(g_toolkitLock);
    if (!g_started) return;
    g_started = false;
  }
  wxEntryCleanup();
}

}  // namespace qymfc::detail

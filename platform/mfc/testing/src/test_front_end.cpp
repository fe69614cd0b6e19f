#include <qymfc/test_front_end.h>

#include <condition_variable>
#include <map>
#include <mutex>
#include <utility>

#include <win32/winuser.h>

#include <window_system/dialog_input.h>
#include <window_system/front_end.h>
#include <window_system/thread_creation.h>
#include <window_system/window_system.h>

namespace qymfc::test {

namespace {

using detail::Change;
using detail::ControlKind;
using detail::FileRequest;
using detail::WindowState;

Event Make(EventKind kind) {
  Event e;
  e.kind = kind;
  return e;
}

int ResourceOf(HICON icon) { return icon && icon->resource ? icon->resource->id : 0; }

class TestFrontEnd : public detail::FrontEnd {
 public:
  void Reset(Script script) {
    std::lock_guard<std::mutex> guard(lock_);
    detail::FailThreadCreations(script.failingThreadCreations);
    script_ = std::move(script);
    events_.clear();
  }

  std::vector<Event> Events() {
    std::lock_guard<std::mutex> guard(lock_);
    return events_;
  }

  void ClearEvents() {
    std::lock_guard<std::mutex> guard(lock_);
    events_.clear();
  }

  void Post(Input input) {
    {
      std::lock_guard<std::mutex> guard(lock_);
      script_.inputs.push_back(std::move(input));
    }
    Wake();
  }

  void SetIconic(bool iconic) {
    std::lock_guard<std::mutex> guard(lock_);
    script_.iconic = iconic;
  }

  bool Create(WindowState& dialog) override {
    Event e = Make(EventKind::kDialogCreated);
    e.id = dialog.dialogTemplate ? dialog.dialogTemplate->id : 0;
    e.text = dialog.text;
    Record(e);
    return true;
  }

  void Show(WindowState& dialog) override {
    focus_[dialog.handle] = detail::InitialFocus(dialog.handle);
    Event e = Make(EventKind::kDialogShown);
    e.id = dialog.dialogTemplate ? dialog.dialogTemplate->id : 0;
    e.text = dialog.text;
    Record(e);
  }

  void RunModal(WindowState& dialog) override {
    bool idleCloseTried = false;
    while (true) {
      detail::DrainSentMessages();
      if (dialog.ended) return;
      Input input;
      bool have = false;
      {
        std::unique_lock<std::mutex> guard(lock_);
        if (!script_.inputs.empty()) {
          const bool waiting = script_.inputs.front().kind == Input::Kind::kWaitWorkers && detail::WorkersAlive() > 0;
          if (!waiting) {
            input = std::move(script_.inputs.front());
            script_.inputs.pop_front();
            have = true;
          }
        } else if (script_.closeWhenIdle && !idleCloseTried && detail::WorkersAlive() == 0) {
          input = Input::Key(VK_ESCAPE);
          idleCloseTried = true;
          have = true;
        }
        if (!have) {
          wake_.wait(guard, [&] { return woken_; });
          woken_ = false;
          continue;
        }
      }
      Apply(dialog, input);
    }
  }

  void EndModal(WindowState&) override { Wake(); }

  void Destroy(WindowState& dialog) override {
    focus_.erase(dialog.handle);
    Event e = Make(EventKind::kDialogEnded);
    e.id = dialog.dialogTemplate ? dialog.dialogTemplate->id : 0;
    e.result = dialog.result;
    Record(e);
  }

  void Changed(WindowState& w, Change change) override {
    Event e;
    e.id = w.kind == ControlKind::kDialog ? 0 : w.id;
    switch (change) {
      case Change::kText:
        e.kind = w.kind == ControlKind::kDialog ? EventKind::kTitle : EventKind::kControlText;
        e.text = w.text;
        break;
      case Change::kEnabled:
        e.kind = EventKind::kEnable;
        e.value = w.enabled ? 1 : 0;
        break;
      case Change::kProgressRange:
        e.kind = EventKind::kProgressRange;
        e.value = w.rangeLower;
        e.value2 = w.rangeUpper;
        break;
      case Change::kProgressPosition:
        e.kind = EventKind::kProgressPos;
        e.value = w.position;
        break;
      case Change::kIcon:
        e.kind = EventKind::kIcon;
        e.value = ResourceOf(w.bigIcon);
        e.value2 = ResourceOf(w.smallIcon);
        break;
      case Change::kMenu:
        if (w.systemMenu.empty()) return;
        e.kind = EventKind::kMenuItem;
        e.type = w.systemMenu.back().flags;
        e.id = static_cast<int>(w.systemMenu.back().id);
        e.text = w.systemMenu.back().text;
        break;
    }
    Record(e);
  }

  int MessageBox(WindowState*, const std::string& text, const std::string& caption, UINT type,
                 bool fromOtherThread) override {
    Event e = Make(EventKind::kMessageBox);
    e.text = text;
    e.caption = caption;
    e.type = type & MB_TYPEMASK;
    e.icon = type & MB_ICONMASK;
    e.fromOtherThread = fromOtherThread;
    {
      std::lock_guard<std::mutex> guard(lock_);
      if (!script_.boxAnswers.empty()) {
        e.result = script_.boxAnswers.front();
        script_.boxAnswers.pop_front();
      } else {
        e.result = (type & MB_TYPEMASK) == MB_YESNO ? IDNO : IDOK;
      }
    }
    Record(e);
    return e.result;
  }

  bool OpenFile(WindowState*, const FileRequest& request, std::string& path, bool fromOtherThread) override {
    Event e = Make(EventKind::kFileDialog);
    e.caption = request.defaultExtension;
    e.text = request.fileName;
    e.type = request.flags;
    e.fromOtherThread = fromOtherThread;
    std::optional<std::string> answer;
    {
      std::lock_guard<std::mutex> guard(lock_);
      if (!script_.fileAnswers.empty()) {
        answer = script_.fileAnswers.front();
        script_.fileAnswers.pop_front();
      }
    }
    e.result = answer ? IDOK : IDCANCEL;
    e.path = answer.value_or("");
    Record(e);
    if (answer) path = *answer;
    return answer.has_value();
  }

  void Wake() override {
    std::lock_guard<std::mutex> guard(lock_);
    woken_ = true;
    ++wakes_;
    wake_.notify_all();
  }

  // A worker wakes the loop after it has queued its call, and when it ends.
  bool WaitForWaitingCalls(int count, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::unique_lock<std::mutex> guard(lock_);
    for (;;) {
      const unsigned long long seen = wakes_;
      guard.unlock();
      const bool reached = detail::SentMessagesWaiting() >= count;
      const bool workers = detail::WorkersAlive() > 0;
      guard.lock();
      if (reached) return true;
      if (!workers || !wake_.wait_until(guard, deadline, [&] { return wakes_ != seen; })) return false;
    }
  }

  bool IsIconic(const WindowState&) override {
    std::lock_guard<std::mutex> guard(lock_);
    return script_.iconic;
  }

  bool ClientSize(const WindowState&, int& width, int& height) override {
    std::lock_guard<std::mutex> guard(lock_);
    if (script_.clientWidth <= 0 || script_.clientHeight <= 0) return false;
    width = script_.clientWidth;
    height = script_.clientHeight;
    return true;
  }

  void DrawIcon(WindowState&, void*, int x, int y, HICON icon) override {
    Event e = Make(EventKind::kDrawIcon);
    e.value = x;
    e.value2 = y;
    e.id = ResourceOf(icon);
    Record(e);
  }

  void CloseIgnored(WindowState&, int command) override {
    Event e = Make(EventKind::kCloseIgnored);
    e.id = command;
    Record(e);
  }

  void Trace(const std::string&, const char* category, UINT level, const std::string& text) override {
    Event e = Make(EventKind::kTrace);
    e.caption = category ? category : "";
    e.value = static_cast<int>(level);
    e.text = text;
    Record(e);
  }

 private:
  void Apply(WindowState& dialog, const Input& input) {
    switch (input.kind) {
      case Input::Kind::kClick:
        detail::ClickButton(dialog.handle, input.id);
        break;
      case Input::Kind::kKey:
        detail::PressKey(dialog.handle, input.id, focus_[dialog.handle]);
        break;
      case Input::Kind::kCloseBox:
        detail::PressCloseBox(dialog.handle);
        break;
      case Input::Kind::kSysCommand:
        detail::ChooseSystemCommand(dialog.handle, static_cast<UINT>(input.id));
        break;
      case Input::Kind::kPaint:
        detail::PaintWindow(dialog.handle);
        break;
      case Input::Kind::kWaitWorkers:
        break;
      case Input::Kind::kCall:
        if (input.call) input.call();
        break;
    }
  }

  void Record(const Event& e) {
    std::function<void(const Event&)> listener;
    {
      std::lock_guard<std::mutex> guard(lock_);
      events_.push_back(e);
      listener = script_.listener;
    }
    if (listener) listener(e);
  }

  std::mutex lock_;
  std::condition_variable wake_;
  bool woken_ = false;
  unsigned long long wakes_ = 0;
  Script script_;
  std::vector<Event> events_;
  std::map<HWND, int> focus_;  // the dialog's thread only
};

TestFrontEnd& Double() {
  static TestFrontEnd* frontEnd = new TestFrontEnd;
  return *frontEnd;
}

}  // namespace

Input Input::Click(int controlId) { return Input{Kind::kClick, controlId, {}}; }
Input Input::Key(int virtualKey) { return Input{Kind::kKey, virtualKey, {}}; }
Input Input::CloseBox() { return Input{Kind::kCloseBox, 0, {}}; }
Input Input::SysCommand(int command) { return Input{Kind::kSysCommand, command, {}}; }
Input Input::Paint() { return Input{Kind::kPaint, 0, {}}; }
Input Input::WaitWorkers() { return Input{Kind::kWaitWorkers, 0, {}}; }
Input Input::Call(std::function<void()> fn) { return Input{Kind::kCall, 0, std::move(fn)}; }

void UseTestFrontEnd(Script script) {
  TestFrontEnd& frontEnd = Double();
  frontEnd.Reset(std::move(script));
  detail::InstallFrontEnd(&frontEnd);
}

std::vector<Event> Events() { return Double().Events(); }
void ClearEvents() { Double().ClearEvents(); }
void PostInput(Input input) { Double().Post(std::move(input)); }
void SetIconic(bool iconic) { Double().SetIconic(iconic); }
WindowView ViewOf(HWND hwnd) {
  WindowView view;
  detail::RunOnWindowThread(
      hwnd,
      [&]() -> LRESULT {
        const WindowState* w = detail::FindOwnWindow(hwnd);
        if (!w) return 0;
        view.exists = true;
        view.text = w->text;
        view.enabled = w->enabled;
        view.rangeLower = w->rangeLower;
        view.rangeUpper = w->rangeUpper;
        view.position = w->position;
        view.menuItems = static_cast<int>(w->systemMenu.size());
        view.object = w->object;
        return 0;
      },
      0);
  return view;
}

WindowView ViewOfControl(HWND dialog, int id) { return ViewOf(detail::ChildWindow(dialog, id)); }

int WorkersAlive() { return detail::WorkersAlive(); }
bool WaitForWaitingWorkerCalls(int count, std::chrono::milliseconds deadline) {
  return Double().WaitForWaitingCalls(count, deadline);
}

}  // namespace qymfc::test

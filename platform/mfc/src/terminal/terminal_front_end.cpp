// The terminal front end: the dialog drawn as text on standard error (standard output
// stays the program's traces), the user's answers read as lines from standard input,
// a terminal or a pipe. At the end of input every box takes its safe answer (OK, No,
// Cancel) and the idle dialog closes as Esc would, so that a scripted run always ends;
// while a worker runs, the dialog waits for it. On a terminal, when the traces go to no
// terminal at all, the progress bar is redrawn in place; elsewhere (a pipe, a log, traces
// on a terminal) each step is a line of its own. What is drawn fits the terminal's width.
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <win32/winuser.h>

#include <window_system/dialog_input.h>
#include <window_system/front_end.h>
#include <window_system/window_system.h>
#include "text_frame.h"
#include "typed_path.h"

namespace qymfc::detail {

namespace {

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

std::string Trim(const std::string& text) {
  size_t b = 0, e = text.size();
  while (b < e && std::isspace(static_cast<unsigned char>(text[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(text[e - 1]))) --e;
  return text.substr(b, e - b);
}

// A bar drawn in place leaves the cursor behind it, where a trace written meanwhile on the
// same screen would run on from it; any terminal may be that screen under another name
// (/dev/tty, a second terminal of the same window), so the traces must go to none.
bool DrawBarInPlace() { return isatty(STDERR_FILENO) == 1 && isatty(STDOUT_FILENO) != 1; }

// The terminal's width now (the user may resize it); 0 when standard error is no terminal
// or one that does not tell.
size_t Columns() {
  winsize size{};
  return ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 ? size.ws_col : 0;
}

class TerminalFrontEnd : public FrontEnd {
 public:
  TerminalFrontEnd() {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) {
      wakeRead_ = fds[0];
      wakeWrite_ = fds[1];
    }
  }

  bool Create(WindowState&) override { return true; }

  void Show(WindowState& dialog) override {
    View& v = views_[dialog.handle];
    v.focus = InitialFocus(dialog.handle);
    v.dirty = true;
  }

  void RunModal(WindowState& dialog) override {
    bool idleCloseTried = false;
    bool prompted = false;
    while (true) {
      DrainSentMessages();
      if (dialog.ended) return;
      if (Flush(dialog)) prompted = false;
      if (inputEnded_ && WorkersAlive() == 0) {
        if (!idleCloseTried) {
          idleCloseTried = true;
          Print(prompted ? "\n(end of input: the dialog closes)\n" : "(end of input: the dialog closes)\n");
          PressKey(dialog.handle, VK_ESCAPE, 0);
          continue;
        }
      }
      if (!inputEnded_ && WorkersAlive() == 0 && !prompted) {
        Print("Type a button's number, Enter for the focused button, \"esc\" to close: ");
        prompted = true;
      }
      std::string line;
      if (WaitForLine(line, !inputEnded_) != Got::kLine) continue;
      prompted = false;
      HandleLine(dialog, Trim(line));
    }
  }

  void EndModal(WindowState&) override { Wake(); }

  void Destroy(WindowState& dialog) override { views_.erase(dialog.handle); }

  void Changed(WindowState& w, Change change) override {
    const HWND dialog = w.kind == ControlKind::kDialog ? w.handle : w.parent;
    auto it = views_.find(dialog);
    if (it == views_.end()) return;  // not shown yet: the first frame shows it all
    View& v = it->second;
    if (change == Change::kProgressPosition || change == Change::kProgressRange) {
      const int percent = Percent(w);
      int& last = v.percent[w.handle];
      if (percent != last && !v.dirty) {
        if (barInPlace_) {
          // A column is left free: at the edge some terminals move to the next line.
          Write("\r  " + RenderBar(w, Within(Columns(), 3, kBarWidth)));
          barOpen_ = true;
        } else {
          Print("  " + RenderBar(w, Within(Columns(), 2, kBarWidth)) + "\n");
        }
      }
      last = percent;
      return;
    }
    if (change == Change::kText || change == Change::kEnabled) v.dirty = true;
  }

  int MessageBox(WindowState* owner, const std::string& text, const std::string& caption, UINT type,
                 bool) override {
    if (owner) Flush(*owner);
    const bool yesNo = (type & MB_TYPEMASK) == MB_YESNO;
    const UINT icon = type & MB_ICONMASK;
    // clang-format off
    std::string mark = icon == MB_ICONQUESTION ? "(?) " : icon == MB_ICONEXCLAMATION ? "(!) " : "";
    // clang-format on
    std::string box = "\n== " + (caption.empty() ? std::string("Message") : caption) + " ==\n";
    for (const std::string& line : WrapText(text, Within(Columns(), 4, kFrameWidth)))
      box += mark + line + "\n", mark = "    ";
    Print(box);
    while (true) {
      Print(yesNo ? "Yes or No? (y/n): " : "Press Enter for OK: ");
      std::string line;
      if (!ReadLine(line)) {
        Print(yesNo ? "(end of input: No)\n" : "(end of input: OK)\n");
        return yesNo ? IDNO : IDOK;
      }
      if (!yesNo) return IDOK;
      const std::string answer = Lower(Trim(line));
      if (answer == "y" || answer == "yes") return IDYES;
      if (answer == "n" || answer == "no") return IDNO;
    }
  }

  bool OpenFile(WindowState* owner, const FileRequest& request, std::string& path, bool) override {
    if (owner) Flush(*owner);
    std::string prompt = "\n== Open ==\nFile to open";
    if (!request.defaultExtension.empty()) prompt += " (default extension ." + request.defaultExtension + ")";
    Print(prompt + ", or an empty line to cancel: ");
    std::string line;
    if (!ReadLine(line)) {
      Print("(end of input: cancelled)\n");
      return false;
    }
    path = PathFromAnswer(line);
    return !path.empty();
  }

  void Wake() override {
    const char byte = 1;
    if (wakeWrite_ >= 0) (void)!write(wakeWrite_, &byte, 1);
  }

  void CloseIgnored(WindowState&, int) override {
    Print(std::string(kCloseRefused) + "\n");
  }

 private:
  struct View {
    int focus = 0;
    bool dirty = false;
    std::map<HWND, int> percent;
  };

  // Whatever comes after a bar drawn in place starts on a line of its own.
  void Print(const std::string& text) {
    Write(FitLines(barOpen_ ? "\n" + text : text, Columns()));
    barOpen_ = false;
  }

  static void Write(const std::string& text) {
    std::fputs(text.c_str(), stderr);
    std::fflush(stderr);
  }

  static std::vector<const WindowState*> Controls(const WindowState& dialog) {
    std::vector<const WindowState*> controls;
    for (HWND child : dialog.children)
      if (const WindowState* c = FindOwnWindow(child)) controls.push_back(c);
    return controls;
  }

  // Draws the dialog when it changed; true when it did.
  bool Flush(WindowState& dialog) {
    auto it = views_.find(dialog.handle);
    if (it == views_.end() || !it->second.dirty) return false;
    View& v = it->second;
    v.dirty = false;
    for (const WindowState* c : Controls(dialog))
      if (c->kind == ControlKind::kProgress) v.percent[c->handle] = Percent(*c);
    Print(RenderFrame(dialog, Controls(dialog), Within(Columns(), 2, kFrameWidth)));
    return true;
  }

  void HandleLine(WindowState& dialog, const std::string& line) {
    const std::string word = Lower(line);
    const HWND hwnd = dialog.handle;
    if (word.empty()) {
      PressKey(hwnd, VK_RETURN, views_[hwnd].focus);
      return;
    }
    if (word == "esc" || word == "escape" || word == "q" || word == "quit") {
      PressKey(hwnd, VK_ESCAPE, 0);
      return;
    }
    if (word == "close" || word == "x") {
      PressCloseBox(hwnd);
      return;
    }
    const std::vector<const WindowState*> buttons = Buttons(Controls(dialog));
    for (size_t i = 0; i < buttons.size(); ++i) {
      if (word == std::to_string(i + 1) || word == Lower(StripMnemonic(buttons[i]->text))) {
        if (!buttons[i]->enabled) {
          Print("(\"" + StripMnemonic(buttons[i]->text) + "\" is unavailable)\n");
          return;
        }
        ClickButton(hwnd, buttons[i]->id);
        return;
      }
    }
    Print("(unknown: \"" + line + "\")\n");
  }

  // clang-format off
  enum class Got { kLine, kNothing, kEnd };
  // clang-format on

  // Waits once for a line of input or a wake-up (a sent message or a worker change to
  // look at). wantInput false: standard input is left alone.
  Got WaitForLine(std::string& line, bool wantInput) {
    if (wantInput && TakeLine(line)) return Got::kLine;
    if (wantInput && inputEnded_) return Got::kEnd;
    pollfd fds[2] = {{wakeRead_, POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
    const nfds_t count = wantInput ? 2 : 1;
    if (poll(fds, count, -1) < 0) return Got::kNothing;
    if (fds[0].revents) {
      char drain[64];
      while (read(wakeRead_, drain, sizeof drain) > 0) {
      }
    }
    if (count == 2 && fds[1].revents) ReadInput();
    if (wantInput && TakeLine(line)) return Got::kLine;
    return Got::kNothing;
  }

  // A whole line of input, carrying out sent messages while waiting; false at the end.
  bool ReadLine(std::string& line) {
    while (true) {
      DrainSentMessages();
      const Got got = WaitForLine(line, true);
      if (got != Got::kNothing) return got == Got::kLine;
    }
  }

  bool TakeLine(std::string& line) {
    const size_t end = buffer_.find('\n');
    if (end == std::string::npos) {
      if (!inputEnded_ || buffer_.empty()) return false;
      line = buffer_;  // the last line, without its line break
      buffer_.clear();
      return true;
    }
    line = buffer_.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    buffer_.erase(0, end + 1);
    return true;
  }

  void ReadInput() {
    char chunk[4096];
    const ssize_t n = read(STDIN_FILENO, chunk, sizeof chunk);
    if (n > 0) buffer_.append(chunk, static_cast<size_t>(n));
    else if (n == 0 || (errno != EINTR && errno != EAGAIN)) inputEnded_ = true;
  }

  const bool barInPlace_ = DrawBarInPlace();
  bool barOpen_ = false;  // the cursor stands at the end of a bar drawn in place
  int wakeRead_ = -1, wakeWrite_ = -1;
  std::string buffer_;
  bool inputEnded_ = false;
  std::map<HWND, View> views_;
};

}  // namespace

FrontEnd* MakeTerminalFrontEnd() { return new TerminalFrontEnd; }

}  // namespace qymfc::detail

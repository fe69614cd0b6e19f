// The class library's entry point: fills in closed standard streams, sets the process's
// signals for the workers, chooses the front end, then runs the application object. The
// GUI when a display is there and can be opened, the terminal otherwise;
// QY_FRONTEND=terminal or QY_FRONTEND=gui forces one.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <qymfc/entry.h>

#include <window_system/front_end.h>
#include <window_system/window_system.h>
#include <window_system/worker_signals.h>
#ifdef QYMFC_HAVE_GUI
#include "../gui/wx_front_end.h"
#endif

namespace {

// A standard stream the program was started without is opened on /dev/null, so that no
// file of the program's own takes its number: a pipe there would be read as the user's
// answers, a port there would get the traces. A closed input then reads as its end.
void OpenClosedStandardStreams() {
  for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    const int opened = open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    if (opened >= 0 && opened != fd) {
      dup2(opened, fd);
      close(opened);
    }
  }
}

bool Set(const char* name) {
  const char* value = std::getenv(name);
  return value && *value;
}

// false, after saying why, when the forced front end cannot run.
bool ChooseFrontEnd(const char* program) {
  const char* forced = std::getenv("QY_FRONTEND");
  const std::string choice = forced ? forced : "";
  if (!choice.empty() && choice != "terminal" && choice != "gui") {
    std::fprintf(stderr, "QY_FRONTEND must be \"terminal\" or \"gui\", not \"%s\".\n", choice.c_str());
    return false;
  }
  if (choice != "terminal" && (choice == "gui" || Set("DISPLAY") || Set("WAYLAND_DISPLAY"))) {
#ifdef QYMFC_HAVE_GUI
    if (qymfc::detail::FrontEnd* gui = qymfc::detail::MakeWxFrontEnd(program)) {
      qymfc::detail::InstallFrontEnd(gui);
      return true;
    }
    if (choice == "gui") {
      std::fprintf(stderr, "QY_FRONTEND=gui: the display cannot be opened.\n");
      return false;
    }
#else
    (void)program;
    if (choice == "gui") {
      std::fprintf(stderr, "QY_FRONTEND=gui: this build has no GUI.\n");
      return false;
    }
#endif
  }
  qymfc::detail::InstallFrontEnd(qymfc::detail::MakeTerminalFrontEnd());
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  OpenClosedStandardStreams();
  qymfc::detail::ShieldWorkersFromSignals();
  if (!ChooseFrontEnd(argc > 0 ? argv[0] : "")) return 1;
  const int code = qymfc::detail::RunApplication(argc, argv);
#ifdef QYMFC_HAVE_GUI
  // A worker that still runs may still use the toolkit.
  if (qymfc::detail::WorkersAlive() == 0) qymfc::detail::ShutDownWxFrontEnd();
#endif
  return code;
}

#include "qytest/close_request.h"

#include <X11/Xlib.h>

#include <cstdlib>
#include <memory>

namespace qytest {

namespace {

struct DisplayCloser {
  void operator()(Display* display) const { XCloseDisplay(display); }
};

// X reports a bad window through an error handler; it only has to be noticed here.
bool g_failed = false;
int NoteError(Display*, XErrorEvent*) {
  g_failed = true;
  return 0;
}

}  // namespace

bool RequestClose(const VirtualDisplay& display, const std::string& window) {
  char* end = nullptr;
  const unsigned long id = std::strtoul(window.c_str(), &end, 0);
  if (window.empty() || *end != '\0') return false;
  std::unique_ptr<Display, DisplayCloser> connection(XOpenDisplay(display.Name().c_str()));
  if (!connection) return false;

  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = id;
  event.xclient.message_type = XInternAtom(connection.get(), "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(connection.get(), "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;

  g_failed = false;
  XErrorHandler previous = XSetErrorHandler(NoteError);
  const Status sent = XSendEvent(connection.get(), id, False, NoEventMask, &event);
  // The round trip: the server has taken the request, and queued it for the window's
  // client ahead of any event that a later tool makes.
  XSync(connection.get(), False);
  XSetErrorHandler(previous);
  return sent != 0 && !g_failed;
}

}  // namespace qytest

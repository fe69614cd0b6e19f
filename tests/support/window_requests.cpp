#include "qytest/window_requests.h"

#include <X11/Xlib.h>
#include <poll.h>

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

// Sets the error handler for the object's life, the failure flag cleared.
class NotingErrors {
 public:
  NotingErrors() : previous_(XSetErrorHandler(NoteError)) { g_failed = false; }
  ~NotingErrors() { XSetErrorHandler(previous_); }
  NotingErrors(const NotingErrors&) = delete;
  NotingErrors& operator=(const NotingErrors&) = delete;

 private:
  XErrorHandler previous_;
};

// The window's id as xdotool prints it; 0 when it is none.
Window WindowId(const std::string& window) {
  char* end = nullptr;
  const unsigned long id = std::strtoul(window.c_str(), &end, 0);
  return window.empty() || *end != '\0' ? 0 : id;
}

}  // namespace

bool RequestClose(const VirtualDisplay& display, const std::string& window) {
  const Window id = WindowId(window);
  std::unique_ptr<Display, DisplayCloser> connection(XOpenDisplay(display.Name().c_str()));
  if (!id || !connection) return false;

  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = id;
  event.xclient.message_type = XInternAtom(connection.get(), "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(connection.get(), "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;

  NotingErrors noting;
  const Status sent = XSendEvent(connection.get(), id, False, NoEventMask, &event);
  // The round trip: the server has taken the request, and queued it for the window's
  // client ahead of any event that a later tool makes.
  XSync(connection.get(), False);
  return sent != 0 && !g_failed;
}

bool DestroyFromOutside(const VirtualDisplay& display, const std::string& window) {
  const Window id = WindowId(window);
  std::unique_ptr<Display, DisplayCloser> connection(XOpenDisplay(display.Name().c_str()));
  if (!id || !connection) return false;
  NotingErrors noting;
  XDestroyWindow(connection.get(), id);
  // The round trip: the window is gone before the call returns.
  XSync(connection.get(), False);
  return !g_failed;
}

PingAnswer Ping(const VirtualDisplay& display, const std::string& window, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  const Window id = WindowId(window);
  std::unique_ptr<Display, DisplayCloser> connection(XOpenDisplay(display.Name().c_str()));
  if (!id || !connection) return PingAnswer::kNotSent;
  Display* d = connection.get();
  NotingErrors noting;

  // The answer is sent to the root window. The window's unmapping and destruction are
  // watched from before the look at it, so that none passes unseen.
  XSelectInput(d, DefaultRootWindow(d), SubstructureNotifyMask);
  XSelectInput(d, id, StructureNotifyMask);
  XWindowAttributes attributes{};
  const bool shown = XGetWindowAttributes(d, id, &attributes) != 0 && attributes.map_state == IsViewable;
  XSync(d, False);
  if (g_failed || !shown) return PingAnswer::kWindowGone;

  static long s_token = 0;
  const long token = ++s_token;
  const Atom protocols = XInternAtom(d, "WM_PROTOCOLS", False);
  const Atom ping = XInternAtom(d, "_NET_WM_PING", False);
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = id;
  event.xclient.message_type = protocols;
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(ping);
  event.xclient.data.l[1] = token;  // the timestamp field, given back as it was sent
  event.xclient.data.l[2] = static_cast<long>(id);
  XSendEvent(d, id, False, NoEventMask, &event);
  XSync(d, False);
  if (g_failed) return PingAnswer::kWindowGone;

  for (;;) {
    while (XPending(d) > 0) {
      XEvent e;
      XNextEvent(d, &e);
      if (e.type == ClientMessage && e.xclient.message_type == protocols &&
          static_cast<Atom>(e.xclient.data.l[0]) == ping && e.xclient.data.l[1] == token)
        return PingAnswer::kAnswered;
      if ((e.type == UnmapNotify && e.xunmap.window == id) ||
          (e.type == DestroyNotify && e.xdestroywindow.window == id))
        return PingAnswer::kWindowGone;
    }
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return PingAnswer::kNoAnswer;
    pollfd wait{ConnectionNumber(d), POLLIN, 0};
    ::poll(&wait, 1, static_cast<int>(left.count()) + 1);
  }
}

}  // namespace qytest

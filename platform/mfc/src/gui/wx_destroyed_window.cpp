#include "wx_destroyed_window.h"

#include <glib-object.h>

#include <utility>

namespace qymfc::detail {

namespace {

using Action = std::function<void()>;

// GTK emits "destroy-event" on a toplevel whose window was destroyed by someone else;
// handled, GTK leaves its widget alone, which the window object still owns.
gboolean OnDestroyEvent(gpointer, gpointer, gpointer action) {
  (*static_cast<Action*>(action))();
  return TRUE;
}

void ForgetAction(gpointer action, GClosure*) { delete static_cast<Action*>(action); }

// The widget is a GObject: its signal is reached through GLib, the action freed with it.
void Connect(wxTopLevelWindow& window, Action action) {
  g_signal_connect_data(window.GetHandle(), "destroy-event", G_CALLBACK(OnDestroyEvent), new Action(std::move(action)),
                        ForgetAction, GConnectFlags(0));
}

}  // namespace

void OnDestroyedFromOutside(wxTopLevelWindow& window, std::function<void()> action) {
  if (window.GetHandle()) {
    Connect(window, std::move(action));
    return;
  }
  // Some boxes make their widget only when they are shown.
  window.Bind(wxEVT_SHOW, [&window, action = std::move(action), connected = false](wxShowEvent& event) mutable {
    event.Skip();
    if (connected || !window.GetHandle()) return;
    connected = true;
    Connect(window, std::move(action));
  });
}

}  // namespace qymfc::detail

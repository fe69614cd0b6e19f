// A window whose native window another program destroys (the X window itself, as
// `xdotool windowclose` does, rather than a request to close it). The toolkit only warns
// and goes on with a window that is no longer there: a box would wait for an answer that
// nobody can give, and the process would live on with no window at all.
#pragma once

#include <functional>

#include <wx/toplevel.h>

namespace qymfc::detail {

// Runs action on the window's thread when its native window is destroyed from outside;
// the toolkit's widget is kept until the window object goes. Call it before the window
// is first shown.
void OnDestroyedFromOutside(wxTopLevelWindow& window, std::function<void()> action);

}  // namespace qymfc::detail

#pragma once

#include <gtk/gtk.h>

namespace shell {

// Shows the window, raises it and gives it the keyboard focus, as the user's own request: the
// window manager is asked with the server's current time, so that it never takes the request for
// an old one (the user may have acted in another program last: a tray menu, a hotkey, a drag). A
// popup, which no window manager focuses, takes the focus itself.
void present_with_focus(GtkWindow* window);

}  // namespace shell

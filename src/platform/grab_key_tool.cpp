// For the whole-app tests: another program that holds a key combination. Grabs the key of argv[1]
// (a keysym name such as "3") with Alt+Shift and every Caps Lock and Num Lock variant on the root
// window, prints "grabbed" and holds the grab until it is ended. While another client still holds
// the key (a program of an earlier test on its way out), it tries again until the key is free.
#include <X11/Xlib.h>
#include <unistd.h>

#include <cstdio>
#include <initializer_list>

#include "core/log.hpp"

namespace {

bool g_refused = false;

int note_refusal(Display*, XErrorEvent* error) {
  if (error->error_code == BadAccess) g_refused = true;
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    core::log_line("usage: kelto-grab-key KEYSYM");
    return 2;
  }
  Display* display = XOpenDisplay(nullptr);
  if (!display) return 1;
  KeyCode code = XKeysymToKeycode(display, XStringToKeysym(argv[1]));
  if (!code) return 1;
  Window root = DefaultRootWindow(display);
  XSetErrorHandler(note_refusal);
  constexpr unsigned kLocks[] = {0u, LockMask, Mod2Mask, LockMask | Mod2Mask};
  for (int attempt = 0;; ++attempt) {
    g_refused = false;
    for (unsigned lock : kLocks)
      XGrabKey(display, code, Mod1Mask | ShiftMask | lock, root, False, GrabModeAsync, GrabModeAsync);
    XSync(display, False);
    if (!g_refused) break;
    for (unsigned lock : kLocks) XUngrabKey(display, code, Mod1Mask | ShiftMask | lock, root);
    XSync(display, False);
    if (attempt == 300) return 1;
    usleep(100 * 1000);
  }
  std::printf("grabbed\n");
  std::fflush(stdout);
  while (true) {
    XEvent event;
    XNextEvent(display, &event);
  }
}

// For the whole-app tests: another program that holds a key combination. Grabs the key of argv[1]
// (a keysym name such as "3") with Alt+Shift and every Caps Lock and Num Lock variant on the root
// window, prints "grabbed" and holds the grab until it is ended.
#include <X11/Xlib.h>

#include <cstdio>
#include <initializer_list>

#include "core/log.hpp"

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
  for (unsigned lock : {0u, static_cast<unsigned>(LockMask), static_cast<unsigned>(Mod2Mask),
                        static_cast<unsigned>(LockMask | Mod2Mask)}) {
    XGrabKey(display, code, Mod1Mask | ShiftMask | lock, root, False, GrabModeAsync, GrabModeAsync);
  }
  XSync(display, False);
  std::printf("grabbed\n");
  std::fflush(stdout);
  while (true) {
    XEvent event;
    XNextEvent(display, &event);
  }
}

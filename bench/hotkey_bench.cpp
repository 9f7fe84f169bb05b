// Times Alt+Shift+2, pressed through XTest, until the capture overlay window is mapped, and until
// the screen shows it (the desktop's corner pixel, dimmed by the overlay, changes); the overlay is
// then closed through the window manager (which cancels the capture) before the next round.
// Prints two lines per round: "press-to-overlay-ms N" and "press-to-dimmed-screen-ms N".
//   kelto-hotkey-bench OVERLAY_WINDOW_ID ROUNDS
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace {

void key(Display* display, KeySym keysym, bool down) {
  XTestFakeKeyEvent(display, XKeysymToKeycode(display, keysym), down, CurrentTime);
}

// Waits for a map (or unmap) of the window; false after ten seconds.
bool wait_for(Display* display, Window window, int type) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < deadline) {
    while (XPending(display) > 0) {
      XEvent event;
      XNextEvent(display, &event);
      if (event.type == type && event.xany.window == window) return true;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return false;
}

unsigned long corner_pixel(Display* display) {
  XImage* image = XGetImage(display, DefaultRootWindow(display), 0, 0, 1, 1, AllPlanes, ZPixmap);
  if (!image) return 0;
  unsigned long pixel = XGetPixel(image, 0, 0);
  XDestroyImage(image);
  return pixel;
}

// Waits until the corner pixel is no longer `before`; false after ten seconds.
bool wait_for_change(Display* display, unsigned long before) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < deadline) {
    if (corner_pixel(display) != before) return true;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return false;
}

void close_through_window_manager(Display* display, Window window) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display, "_NET_CLOSE_WINDOW", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = CurrentTime;
  event.xclient.data.l[1] = 2;
  XSendEvent(display, DefaultRootWindow(display), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
  XFlush(display);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: kelto-hotkey-bench OVERLAY_WINDOW_ID ROUNDS\n");
    return 2;
  }
  Display* display = XOpenDisplay(nullptr);
  if (!display) return 1;
  Window overlay = std::strtoul(argv[1], nullptr, 0);
  int rounds = std::atoi(argv[2]);
  XSelectInput(display, overlay, StructureNotifyMask);
  XSync(display, False);
  for (int round = 0; round < rounds; ++round) {
    unsigned long desktop = corner_pixel(display);
    auto start = std::chrono::steady_clock::now();
    key(display, XK_Alt_L, true);
    key(display, XK_Shift_L, true);
    key(display, XK_2, true);
    key(display, XK_2, false);
    key(display, XK_Shift_L, false);
    key(display, XK_Alt_L, false);
    XFlush(display);
    if (!wait_for(display, overlay, MapNotify)) {
      std::fprintf(stderr, "the overlay did not open\n");
      return 1;
    }
    double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    if (!wait_for_change(display, desktop)) {
      std::fprintf(stderr, "the overlay did not show on the screen\n");
      return 1;
    }
    double shown = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    std::printf("press-to-overlay-ms %.1f\npress-to-dimmed-screen-ms %.1f\n", ms, shown);
    std::fflush(stdout);
    close_through_window_manager(display, overlay);
    if (!wait_for(display, overlay, UnmapNotify)) return 1;
    // The home window comes back before the next round.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
  }
  XCloseDisplay(display);
  return 0;
}

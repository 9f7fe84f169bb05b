#include "platform/x11_input_probe.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

namespace platform {

namespace {

// Errors on the probe's own connection (a window gone between two requests) are expected and
// ignored; all others go to the handler that was there before, the toolkit's.
std::mutex g_handler_mutex;
std::vector<Display*> g_probe_displays;
XErrorHandler g_previous_handler = nullptr;

int on_x_error(Display* display, XErrorEvent* error) {
  XErrorHandler previous = nullptr;
  {
    std::lock_guard lock(g_handler_mutex);
    for (Display* own : g_probe_displays) {
      if (own == display) return 0;
    }
    previous = g_previous_handler;
  }
  return previous ? previous(display, error) : 0;
}

void watch_errors_of(Display* display) {
  std::lock_guard lock(g_handler_mutex);
  if (g_probe_displays.empty()) {
    XErrorHandler previous = XSetErrorHandler(on_x_error);
    if (previous != on_x_error) g_previous_handler = previous;
  }
  g_probe_displays.push_back(display);
}

void forget_errors_of(Display* display) {
  std::lock_guard lock(g_handler_mutex);
  std::erase(g_probe_displays, display);
}

class X11InputProbe final : public InputProbe {
 public:
  X11InputProbe(Display* display, X11ProbeSources sources)
      : m_display(display), m_root(DefaultRootWindow(display)), m_sources(std::move(sources)) {
    read_key_codes();
    read_pointer_mapping();
    m_active_window = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
  }

  ~X11InputProbe() override {
    forget_errors_of(m_display);
    XCloseDisplay(m_display);
  }

  bool buttons_swapped() override {
    // The server tells every client when the pointer or keyboard mapping changes, so the mapping
    // is read again only then and an ordinary turn costs one request.
    while (XPending(m_display) > 0) {
      XEvent event;
      XNextEvent(m_display, &event);
      if (event.type != MappingNotify) continue;
      if (event.xmapping.request == MappingPointer) {
        read_pointer_mapping();
      } else {
        XRefreshKeyboardMapping(&event.xmapping);
        read_key_codes();
      }
    }
    return m_left_logical != 1 && m_right_logical == 1;
  }

  PointerReading pointer() override {
    Window root = 0, child = 0;
    int root_x = 0, root_y = 0, window_x = 0, window_y = 0;
    unsigned int mask = 0;
    PointerReading reading;
    if (XQueryPointer(m_display, m_root, &root, &child, &root_x, &root_y, &window_x, &window_y, &mask)) {
      reading.x = root_x;
      reading.y = root_y;
    }
    // The server reports logical buttons; the pointer mapping tells which physical one each is.
    reading.left_down = logical_button_down(mask, m_left_logical);
    reading.right_down = logical_button_down(mask, m_right_logical);
    return reading;
  }

  ModifierKeys modifier_keys() override {
    char keys[32] = {};
    XQueryKeymap(m_display, keys);
    auto down = [&](KeyCode code) { return code != 0 && (keys[code / 8] & (1 << (code % 8))) != 0; };
    return ModifierKeys{.shift = down(m_shift[0]) || down(m_shift[1]), .alt = down(m_alt[0]) || down(m_alt[1])};
  }

  DragThreshold drag_threshold() override {
    int value = m_sources.drag_threshold ? m_sources.drag_threshold() : 8;
    return DragThreshold{value, value};
  }

  bool foreground_is_own() override {
    Window window = active_window();
    if (window == None || window == PointerRoot) {
      int revert = 0;
      window = None;
      XGetInputFocus(m_display, &window, &revert);
    }
    if (window == None || window == PointerRoot || !m_sources.own_windows) return false;
    std::vector<unsigned long> own = m_sources.own_windows();
    // The focus may rest on a child of one of our toplevels, and a window manager puts each
    // toplevel into a frame of its own: any window on the way up to the root counts.
    for (int depth = 0; window != None && window != m_root && depth < 64; ++depth) {
      if (std::find(own.begin(), own.end(), window) != own.end()) return true;
      Window root = 0, parent = 0;
      Window* children = nullptr;
      unsigned int count = 0;
      if (!XQueryTree(m_display, window, &root, &parent, &children, &count)) return false;
      if (children) XFree(children);
      window = parent;
    }
    return false;
  }

 private:
  void read_key_codes() {
    m_shift = {XKeysymToKeycode(m_display, XK_Shift_L), XKeysymToKeycode(m_display, XK_Shift_R)};
    m_alt = {XKeysymToKeycode(m_display, XK_Alt_L), XKeysymToKeycode(m_display, XK_Alt_R)};
  }

  void read_pointer_mapping() {
    unsigned char map[5] = {1, 2, 3, 4, 5};
    int count = XGetPointerMapping(m_display, map, 5);
    m_left_logical = count >= 1 ? map[0] : 1;
    m_right_logical = count >= 3 ? map[2] : 3;
  }

  static bool logical_button_down(unsigned int mask, int logical) {
    if (logical < 1 || logical > 5) return false;
    return (mask & (Button1Mask << (logical - 1))) != 0;
  }

  // The first value of a 32-bit property, when the window has it.
  bool cardinal_property(Window window, Atom property, Atom type, unsigned long& value) {
    Atom actual_type = None;
    int format = 0;
    unsigned long items = 0, remaining = 0;
    unsigned char* data = nullptr;
    int status = XGetWindowProperty(m_display, window, property, 0, 1, False, type, &actual_type, &format, &items,
                                    &remaining, &data);
    bool found = status == Success && actual_type == type && format == 32 && items >= 1 && data;
    if (found) value = reinterpret_cast<unsigned long*>(data)[0];
    if (data) XFree(data);
    return found;
  }

  Window active_window() {
    unsigned long value = None;
    return cardinal_property(m_root, m_active_window, XA_WINDOW, value) ? static_cast<Window>(value) : None;
  }

  Display* m_display;
  Window m_root;
  X11ProbeSources m_sources;
  std::array<KeyCode, 2> m_shift{};
  std::array<KeyCode, 2> m_alt{};
  Atom m_active_window = None;
  int m_left_logical = 1;
  int m_right_logical = 3;
};

}  // namespace

core::Expected<std::unique_ptr<InputProbe>> open_x11_input_probe(X11ProbeSources sources) {
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    const char* name = std::getenv("DISPLAY");
    return core::fail("Could not open the X11 display " + std::string(name ? name : "") + ".");
  }
  watch_errors_of(display);
  return std::unique_ptr<InputProbe>(new X11InputProbe(display, std::move(sources)));
}

}  // namespace platform

/*
 * Grabs key combinations on the X11 root window and reports their presses and releases. While the
 * service runs, one thread alone uses the display connection: registering and unregistering queue
 * a task, wake that thread through an eventfd and wait for the result. The same thread reads the
 * key events, lets ShortcutKeyState sort out auto-repeat and passes the handler's call to the
 * given PostToMain. The request queue and the stop flag are shared under m_mutex; the grabs and
 * the key state need no lock.
 */
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <deque>
#include <future>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "core/error.hpp"
#include "platform/global_shortcuts.hpp"
#include "platform/shortcut_key_state.hpp"

namespace platform {

namespace {

struct Combination {
  unsigned modifiers = 0;  // our Modifier bits
  std::string key;
  KeySym keysym = NoSymbol;
};

// Splits at each plus sign: the last part is an X keysym name, the parts before it are modifiers.
// "Alt+Shift+4" gives alt | shift and the key "4". "Ctrl++" fails on its empty second part, so the
// plus key has to be written by its keysym name, "plus".
core::Expected<Combination> parse_accelerator(std::string_view accelerator) {
  Combination combination;
  std::size_t start = 0;
  while (true) {
    std::size_t plus = accelerator.find('+', start);
    std::string_view part = accelerator.substr(start, plus == std::string_view::npos ? plus : plus - start);
    if (plus == std::string_view::npos) {
      combination.key = std::string(part);
      break;
    }
    if (part == "Alt") {
      combination.modifiers |= alt;
    } else if (part == "Shift") {
      combination.modifiers |= shift;
    } else if (part == "Ctrl" || part == "Control") {
      combination.modifiers |= control;
    } else if (part == "Super") {
      combination.modifiers |= super;
    } else {
      return core::fail("unknown modifier \"" + std::string(part) + "\"");
    }
    start = plus + 1;
  }
  if (combination.key.empty()) return core::fail("the accelerator names no key");
  combination.keysym = XStringToKeysym(combination.key.c_str());
  if (combination.keysym == NoSymbol) return core::fail("unknown key \"" + combination.key + "\"");
  return combination;
}

// Only errors of a grab on our own connection are caught; the toolkit's go on to its handler.
std::mutex g_trap_mutex;
// ErrorTrap sets these three while it holds g_trap_mutex, since Xlib has one error handler for the
// whole process.
Display* g_trapped_display = nullptr;
int g_trapped_error = 0;
XErrorHandler g_previous_handler = nullptr;

int trap_error(Display* display, XErrorEvent* error) {
  if (display == g_trapped_display) {
    if (!g_trapped_error) g_trapped_error = error->error_code;
    return 0;
  }
  return g_previous_handler ? g_previous_handler(display, error) : 0;
}

// Catches the errors of the requests made inside it on one connection.
class ErrorTrap {
 public:
  explicit ErrorTrap(Display* display) : m_lock(g_trap_mutex), m_display(display) {
    // Errors of earlier requests may still be on their way and belong to the previous handler, so
    // they are drained before the switch.
    XSync(display, False);
    g_trapped_display = display;
    g_trapped_error = 0;
    g_previous_handler = XSetErrorHandler(trap_error);
  }
  // Errors arrive asynchronously, so finish() has to run first; an answer that comes after this
  // goes to the previous handler.
  ~ErrorTrap() {
    XSetErrorHandler(g_previous_handler);
    g_trapped_display = nullptr;
  }
  // Waits for the server's answer to every request so far; the first error code, or 0.
  int finish() {
    XSync(m_display, False);
    return g_trapped_error;
  }

 private:
  // Held for the trap's whole life and not recursive: a second trap on the same thread may start
  // only after the first is gone.
  std::lock_guard<std::mutex> m_lock;
  Display* m_display;
};

std::string error_text(Display* display, int code) {
  if (code == BadAccess) return "another program holds this key combination";
  char text[256] = {};
  XGetErrorText(display, code, text, sizeof text);
  return text;
}

constexpr unsigned kCombinationMask = ShiftMask | ControlMask | Mod1Mask | Mod4Mask;

// Holding a key then gives repeated presses without releases between them.
bool detectable_auto_repeat(Display* display) {
  Bool supported = False;
  XkbSetDetectableAutoRepeat(display, True, &supported);
  return supported;
}

class X11GlobalShortcuts final : public GlobalShortcuts {
 public:
  X11GlobalShortcuts(Display* display, int wake, ShortcutHandler handler, PostToMain post)
      : m_display(display),
        m_wake(wake),
        m_handler(std::move(handler)),
        m_post(std::move(post)),
        m_keys(kCombinationMask, detectable_auto_repeat(display)) {
    m_root = DefaultRootWindow(display);
    read_lock_masks();
    // Started last, because run() uses the members set above and from here on the connection is
    // the thread's.
    m_thread = std::thread([this] { run(); });
  }

  ~X11GlobalShortcuts() override {
    {
      std::lock_guard lock(m_mutex);
      m_stop = true;
    }
    wake();
    // The thread uses both the eventfd and the display, so neither may be closed before it has
    // ended.
    m_thread.join();
    ::close(m_wake);
    XCloseDisplay(m_display);
  }

  core::Expected<void> register_shortcut(std::string_view accelerator) override {
    return on_event_thread([this, text = std::string(accelerator)] { return grab(text); });
  }

  core::Expected<void> unregister_shortcut(std::string_view accelerator) override {
    return on_event_thread([this, text = std::string(accelerator)] { return ungrab(text); });
  }

 private:
  struct Grabbed {
    Combination combination;
    KeyCode code = 0;
    unsigned mask = 0;  // X modifier mask
  };

  // The connection belongs to the event thread alone; other threads hand their work to it.
  core::Expected<void> on_event_thread(std::function<core::Expected<void>()> work) {
    auto task = std::make_shared<std::packaged_task<core::Expected<void>()>>(std::move(work));
    // The caller waits on this below, so work must not be handed over from the event thread
    // itself: it would wait for its own next turn.
    auto result = task->get_future();
    {
      std::lock_guard lock(m_mutex);
      if (m_stop) return core::fail("the global-shortcut service has stopped");
      m_requests.push_back([task] { (*task)(); });
    }
    wake();
    try {
      return result.get();
    } catch (const std::future_error&) {
      return core::fail("the global-shortcut service has stopped");
    }
  }

  // The eventfd keeps a count, so a wake-up written before the thread reaches poll is not lost,
  // and several add up to one turn.
  void wake() {
    std::uint64_t one = 1;
    (void)!::write(m_wake, &one, sizeof one);
  }

  void read_lock_masks() {
    m_num_lock = 0;
    XModifierKeymap* map = XGetModifierMapping(m_display);
    KeyCode num_lock = XKeysymToKeycode(m_display, XK_Num_Lock);
    if (map && num_lock) {
      for (int modifier = 0; modifier < 8; ++modifier) {
        for (int i = 0; i < map->max_keypermod; ++i) {
          // The map holds eight rows of max_keypermod key codes, one row per modifier bit. Num
          // Lock in row 4 gives 1 << 4 = 16, which is Mod2Mask.
          if (map->modifiermap[modifier * map->max_keypermod + i] == num_lock) m_num_lock = 1u << modifier;
        }
      }
    }
    if (map) XFreeModifiermap(map);
  }

  // A grab matches the exact modifier state, so a combination needs one grab for every state of
  // the locks. With Num Lock on Mod2 these are 0, 2, 16 and 18; without a Num Lock modifier, 0 and
  // 2.
  std::vector<unsigned> lock_variants() const {
    std::vector<unsigned> variants{0, LockMask};
    if (m_num_lock) {
      variants.push_back(m_num_lock);
      variants.push_back(m_num_lock | LockMask);
    }
    return variants;
  }

  static unsigned x_mask(unsigned modifiers) {
    unsigned mask = 0;
    if (modifiers & shift) mask |= ShiftMask;
    if (modifiers & control) mask |= ControlMask;
    if (modifiers & alt) mask |= Mod1Mask;
    if (modifiers & super) mask |= Mod4Mask;
    return mask;
  }

  unsigned our_modifiers(unsigned state) const {
    unsigned modifiers = 0;
    if (state & ShiftMask) modifiers |= shift;
    if (state & ControlMask) modifiers |= control;
    if (state & Mod1Mask) modifiers |= alt;
    if (state & Mod4Mask) modifiers |= super;
    return modifiers;
  }

  core::Expected<void> grab(const std::string& accelerator) {
    if (m_grabbed.contains(accelerator)) return core::fail("this key combination is registered already");
    auto combination = parse_accelerator(accelerator);
    if (!combination) return std::unexpected(combination.error());
    KeyCode code = XKeysymToKeycode(m_display, combination->keysym);
    if (!code) return core::fail("the keyboard has no key \"" + combination->key + "\"");
    unsigned mask = x_mask(combination->modifiers);
    int error = 0;
    {
      ErrorTrap trap(m_display);
      for (unsigned variant : lock_variants()) {
        XGrabKey(m_display, code, mask | variant, m_root, False, GrabModeAsync, GrabModeAsync);
      }
      error = trap.finish();
    }
    if (error) {
      // Whatever part of the grab went through is given back, so the combination is all or nothing.
      ErrorTrap trap(m_display);
      // Ungrabbing frees only this client's grabs, and a variant that was never granted is no
      // error.
      for (unsigned variant : lock_variants()) XUngrabKey(m_display, code, mask | variant, m_root);
      trap.finish();
      return core::fail(error_text(m_display, error));
    }
    // Recorded only after the server granted every variant, so m_keys and m_grabbed hold the same
    // accelerators.
    m_keys.add(accelerator, code, mask);
    m_grabbed.emplace(accelerator, Grabbed{std::move(*combination), code, mask});
    return {};
  }

  core::Expected<void> ungrab(const std::string& accelerator) {
    auto it = m_grabbed.find(accelerator);
    if (it == m_grabbed.end()) return core::fail("this key combination is not registered");
    ErrorTrap trap(m_display);
    // m_num_lock is read once, in the constructor, so these are the variants that grab() took.
    for (unsigned variant : lock_variants()) XUngrabKey(m_display, it->second.code, it->second.mask | variant, m_root);
    trap.finish();
    m_keys.remove(accelerator);
    m_grabbed.erase(it);
    return {};
  }

  static RawKeyEvent raw_key(const XEvent& event) {
    return RawKeyEvent{event.type == KeyPress, event.xkey.keycode, event.xkey.state, event.xkey.time};
  }

  void on_key(const XEvent& event) {
    RawKeyEvent key = raw_key(event);
    // A release may be the first half of an auto-repeat, told by the press queued behind it.
    std::optional<RawKeyEvent> next;
    // XPeekEvent would block on an empty queue; QueuedAfterReading takes in what has already
    // arrived, without waiting.
    if (!key.pressed && XEventsQueued(m_display, QueuedAfterReading) > 0) {
      XEvent queued;
      XPeekEvent(m_display, &queued);
      if (queued.type == KeyPress || queued.type == KeyRelease) next = raw_key(queued);
    }
    auto edge = m_keys.on_key(key, next ? &*next : nullptr);
    if (!edge) return;
    auto grabbed = m_grabbed.find(edge->accelerator);
    if (grabbed == m_grabbed.end()) return;
    Shortcut shortcut{our_modifiers(key.state), grabbed->second.combination.key};
    // The handler is copied into the posted call, which therefore does not touch this object when
    // it runs later.
    m_post([handler = m_handler, shortcut = std::move(shortcut), state = edge->state] { handler(shortcut, state); });
  }

  void run() {
    pollfd waits[2] = {{ConnectionNumber(m_display), POLLIN, 0}, {m_wake, POLLIN, 0}};
    while (true) {
      std::deque<std::function<void()>> requests;
      {
        std::lock_guard lock(m_mutex);
        if (m_stop) return;
        // Swapped out so that the requests run without the lock: a grab waits for the server, and
        // callers can queue more meanwhile.
        requests.swap(m_requests);
      }
      for (auto& request : requests) request();
      // Drained before poll, because a sync inside a request may already have moved events from
      // the socket into Xlib's queue, where poll cannot see them.
      while (XPending(m_display) > 0) {
        XEvent event;
        XNextEvent(m_display, &event);
        if (event.type == KeyPress || event.type == KeyRelease) {
          on_key(event);
        } else if (event.type == MappingNotify) {
          XRefreshKeyboardMapping(&event.xmapping);
        }
      }
      if (::poll(waits, 2, -1) < 0) continue;
      if (waits[1].revents & POLLIN) {
        // Reading resets the count to zero; left unread, it would make every later poll return at
        // once.
        std::uint64_t count = 0;
        (void)!::read(m_wake, &count, sizeof count);
      }
      if (waits[0].revents & (POLLHUP | POLLERR)) {
        // The display went away: every later request fails.
        std::lock_guard lock(m_mutex);
        m_stop = true;
        m_requests.clear();
        return;
      }
    }
  }

  Display* m_display;
  Window m_root = 0;
  int m_wake;
  ShortcutHandler m_handler;
  PostToMain m_post;
  unsigned m_num_lock = 0;
  std::map<std::string, Grabbed, std::less<>> m_grabbed;  // event thread only
  ShortcutKeyState m_keys;                                // event thread only
  std::mutex m_mutex;
  std::deque<std::function<void()>> m_requests;
  bool m_stop = false;
  std::thread m_thread;
};

}  // namespace

core::Expected<std::unique_ptr<GlobalShortcuts>> open_x11_global_shortcuts(ShortcutHandler handler, PostToMain post) {
  Display* display = XOpenDisplay(nullptr);
  if (!display) return core::fail("Could not open the X11 display for the global shortcuts.");
  int wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (wake < 0) {
    XCloseDisplay(display);
    return core::os_error("Could not make the global shortcuts' wake-up channel: ", errno);
  }
  // The object takes over both the display and the eventfd and closes them in its destructor.
  return std::make_unique<X11GlobalShortcuts>(display, wake, std::move(handler), std::move(post));
}

}  // namespace platform

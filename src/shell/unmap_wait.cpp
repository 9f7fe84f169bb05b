// Through xcb: a window that vanishes meanwhile answers with an error value, never through Xlib's
// process-wide error handler.
#include "shell/unmap_wait.hpp"

#include <poll.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <set>
#include <thread>

namespace shell {

namespace {

// A compositing manager draws its last frames for a moment after the unmap; no event tells when its
// picture is on the screen, so one frame of a 30 Hz screen and a little more.
constexpr std::chrono::milliseconds kCompositorFrame{40};

template <class T>
struct Freed {
  T* value = nullptr;
  ~Freed() { std::free(value); }
  explicit operator bool() const { return value != nullptr; }
  T* operator->() const { return value; }
};

struct Connection {
  xcb_connection_t* connection = nullptr;
  ~Connection() {
    if (connection) xcb_disconnect(connection);
  }
};

// The child of the root window that holds `window`: the window manager's frame, or the window.
xcb_window_t outermost(xcb_connection_t* connection, xcb_window_t window) {
  for (int depth = 0; depth < 16; ++depth) {
    Freed<xcb_query_tree_reply_t> tree{xcb_query_tree_reply(connection, xcb_query_tree(connection, window), nullptr)};
    if (!tree || tree->parent == XCB_NONE || tree->parent == tree->root) return window;
    window = tree->parent;
  }
  return window;
}

bool compositor_running(xcb_connection_t* connection, int screen) {
  std::string name = "_NET_WM_CM_S" + std::to_string(screen);
  Freed<xcb_intern_atom_reply_t> atom{xcb_intern_atom_reply(
      connection, xcb_intern_atom(connection, 1, static_cast<std::uint16_t>(name.size()), name.c_str()), nullptr)};
  if (!atom || atom->atom == XCB_NONE) return false;
  Freed<xcb_get_selection_owner_reply_t> owner{
      xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, atom->atom), nullptr)};
  return owner && owner->owner != XCB_NONE;
}

}  // namespace

void wait_until_unmapped(const std::string& display, const std::vector<std::uint32_t>& ids,
                         std::chrono::milliseconds limit) {
  if (ids.empty()) return;
  auto deadline = std::chrono::steady_clock::now() + limit;
  int screen = 0;
  Connection x{xcb_connect(display.empty() ? nullptr : display.c_str(), &screen)};
  if (xcb_connection_has_error(x.connection)) return;
  xcb_connection_t* connection = x.connection;

  std::set<xcb_window_t> showing;
  for (std::uint32_t id : ids) {
    xcb_window_t frame = outermost(connection, id);
    // Listening first, then looking: an unmap between the two still arrives as an event.
    std::uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    Freed<xcb_generic_error_t> refused{xcb_request_check(
        connection, xcb_change_window_attributes_checked(connection, frame, XCB_CW_EVENT_MASK, &mask))};
    if (refused) continue;
    Freed<xcb_get_window_attributes_reply_t> attributes{
        xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, frame), nullptr)};
    if (attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE) showing.insert(frame);
  }

  while (!showing.empty()) {
    while (Freed<xcb_generic_event_t> event{xcb_poll_for_event(connection)}) {
      std::uint8_t type = event->response_type & 0x7f;
      if (type == XCB_UNMAP_NOTIFY) showing.erase(reinterpret_cast<xcb_unmap_notify_event_t*>(event.value)->window);
      if (type == XCB_DESTROY_NOTIFY) {
        showing.erase(reinterpret_cast<xcb_destroy_notify_event_t*>(event.value)->window);
      }
    }
    if (showing.empty() || xcb_connection_has_error(connection)) break;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return;
    pollfd ready{xcb_get_file_descriptor(connection), POLLIN, 0};
    ::poll(&ready, 1, static_cast<int>(left.count()) + 1);
  }
  if (compositor_running(connection, screen)) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    std::this_thread::sleep_for(std::min(kCompositorFrame, std::max(left, std::chrono::milliseconds(0))));
  }
}

}  // namespace shell

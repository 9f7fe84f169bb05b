// A test program, never installed: a borderless window, placed by itself outside any window
// manager, showing a picture that the whole-app tests can recompute pixel by pixel:
// the pixel at (x, y) of the window is red (7x mod 256), green (3y mod 256), blue 128.
//   kelto-test-pattern X Y WIDTH HEIGHT
// Prints "ready" once the picture is on the screen; runs until it is ended.
#include <xcb/xcb.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "core/log.hpp"

namespace {

void draw(xcb_connection_t* connection, xcb_window_t window, xcb_gcontext_t gc, int width, int height) {
  // One band of rows per request keeps each request well below the server's size limit.
  constexpr int kBand = 64;
  for (int top = 0; top < height; top += kBand) {
    int rows = top + kBand > height ? height - top : kBand;
    std::vector<std::uint8_t> pixels;
    pixels.reserve(static_cast<std::size_t>(width) * rows * 4);
    for (int y = top; y < top + rows; ++y) {
      for (int x = 0; x < width; ++x) {
        // 32-bit pixels of a 24-bit TrueColor screen, lowest byte first: blue, green, red, unused.
        pixels.push_back(128);
        pixels.push_back(static_cast<std::uint8_t>(3 * y));
        pixels.push_back(static_cast<std::uint8_t>(7 * x));
        pixels.push_back(0);
      }
    }
    xcb_put_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, window, gc, static_cast<std::uint16_t>(width),
                  static_cast<std::uint16_t>(rows), 0, static_cast<std::int16_t>(top), 0, 24,
                  static_cast<std::uint32_t>(pixels.size()), pixels.data());
  }
  free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    core::log_line("usage: kelto-test-pattern X Y WIDTH HEIGHT");
    return 2;
  }
  int x = std::atoi(argv[1]), y = std::atoi(argv[2]), width = std::atoi(argv[3]), height = std::atoi(argv[4]);
  int screen_number = 0;
  xcb_connection_t* connection = xcb_connect(nullptr, &screen_number);
  if (xcb_connection_has_error(connection)) {
    core::log_line("kelto-test-pattern: no display");
    return 1;
  }
  auto screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
  for (int i = 0; i < screen_number; ++i) xcb_screen_next(&screens);
  xcb_screen_t* screen = screens.data;
  if (screen->root_depth != 24) {
    core::log_line("kelto-test-pattern: the screen is not 24 bits deep");
    return 1;
  }

  xcb_window_t window = xcb_generate_id(connection);
  std::uint32_t values[] = {screen->black_pixel, 1, XCB_EVENT_MASK_EXPOSURE};
  xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, screen->root, static_cast<std::int16_t>(x),
                    static_cast<std::int16_t>(y), static_cast<std::uint16_t>(width), static_cast<std::uint16_t>(height),
                    0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                    XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, values);
  xcb_gcontext_t gc = xcb_generate_id(connection);
  xcb_create_gc(connection, gc, window, 0, nullptr);
  xcb_map_window(connection, window);
  xcb_flush(connection);

  bool announced = false;
  while (xcb_generic_event_t* event = xcb_wait_for_event(connection)) {
    if ((event->response_type & 0x7f) == XCB_EXPOSE) {
      draw(connection, window, gc, width, height);
      if (!announced) {
        std::printf("ready\n");
        std::fflush(stdout);
        announced = true;
      }
    }
    free(event);
  }
  return 0;
}

// The screen grab on X11, through xcb: a request's failure comes back as a value, never through
// Xlib's process-wide error handler (which would end the program on a stray error).
#include <sys/ipc.h>
#include <sys/shm.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>

#include "core/page_keys.hpp"
#include "platform/screen_grab.hpp"

namespace platform {

namespace {

// xcb hands out replies and errors as malloc blocks the caller has to free, which this does on
// every way out of a scope. Each one is built in place and not copied, since two copies would free
// the same block.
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

// Where one colour channel sits in a pixel value, and how to widen it to 8 bits.
struct Channel {
  int shift = 0;
  int bits = 8;
  // Applied after the shift, so it is also the channel's largest value.
  std::uint32_t mask = 0xff;

  // The 16-bit red mask 0xf800 gives shift 11, bits 5 and mask 31. A zero mask keeps the defaults,
  // because countr_zero would return 32 and shifting a 32-bit value that far is undefined.
  explicit Channel(std::uint32_t visual_mask) {
    if (visual_mask == 0) return;
    shift = std::countr_zero(visual_mask);
    bits = std::popcount(visual_mask);
    mask = visual_mask >> shift;
  }

  // Scales 0..mask to 0..255, and adding half the mask rounds to the nearest value. With 5 bits,
  // 31 becomes 255 and 16 becomes (4080 + 15) / 31 = 132.
  std::uint8_t value(std::uint32_t pixel) const {
    std::uint32_t v = (pixel >> shift) & mask;
    if (bits == 8) return static_cast<std::uint8_t>(v);
    return static_cast<std::uint8_t>((v * 255 + mask / 2) / mask);
  }
};

// How the display lays out the pixels of a ZPixmap image of the root window's depth.
struct PixelLayout {
  // The storage size of a pixel, which can be larger than the depth.
  int bits_per_pixel = 32;
  int scanline_pad = 32;
  bool msb_first = false;
  Channel red{0xff0000};
  Channel green{0xff00};
  Channel blue{0xff};

  // Bytes from one row to the next, rounded up to the pad. Three 24-bit pixels take 72 bits, which
  // a pad of 32 rounds up to 96, so the stride is 12 bytes and not 9.
  std::size_t stride(int width) const {
    std::size_t bits = static_cast<std::size_t>(width) * bits_per_pixel;
    std::size_t pad = static_cast<std::size_t>(scanline_pad);
    return (bits + pad - 1) / pad * pad / 8;
  }
};

// The pixmap format of the root's depth gives the pixel size and padding, and the root's visual
// gives the channel masks. None means that `convert` has no reading for these pixels, so the grab
// fails instead of returning wrong colours.
std::optional<PixelLayout> layout_of(const xcb_setup_t* setup, const xcb_screen_t* screen) {
  PixelLayout layout;
  layout.msb_first = setup->image_byte_order == XCB_IMAGE_ORDER_MSB_FIRST;
  bool found_format = false;
  for (auto formats = xcb_setup_pixmap_formats_iterator(setup); formats.rem; xcb_format_next(&formats)) {
    if (formats.data->depth == screen->root_depth) {
      layout.bits_per_pixel = formats.data->bits_per_pixel;
      layout.scanline_pad = formats.data->scanline_pad;
      found_format = true;
    }
  }
  if (!found_format) return std::nullopt;
  // `convert` treats whatever is not 16 or 24 as four bytes a pixel, so other sizes have to stop
  // here.
  if (layout.bits_per_pixel != 16 && layout.bits_per_pixel != 24 && layout.bits_per_pixel != 32) return std::nullopt;
  for (auto depths = xcb_screen_allowed_depths_iterator(screen); depths.rem; xcb_depth_next(&depths)) {
    for (auto visuals = xcb_depth_visuals_iterator(depths.data); visuals.rem; xcb_visualtype_next(&visuals)) {
      if (visuals.data->visual_id == screen->root_visual) {
        // In the other classes a pixel is not split into red, green and blue fields, so the masks
        // could not be used.
        if (visuals.data->_class != XCB_VISUAL_CLASS_TRUE_COLOR &&
            visuals.data->_class != XCB_VISUAL_CLASS_DIRECT_COLOR) {
          return std::nullopt;
        }
        layout.red = Channel(visuals.data->red_mask);
        layout.green = Channel(visuals.data->green_mask);
        layout.blue = Channel(visuals.data->blue_mask);
        return layout;
      }
    }
  }
  return std::nullopt;
}

// Builds the value from the most significant byte down, so the result does not depend on this
// machine's own byte order. The bytes 00 f8, low byte first, give 0xf800.
template <int Bytes>
std::uint32_t read_pixel(const std::uint8_t* p, bool msb_first) {
  std::uint32_t value = 0;
  if (msb_first) {
    for (int i = 0; i < Bytes; ++i) value = (value << 8) | p[i];
  } else {
    for (int i = Bytes - 1; i >= 0; --i) value = (value << 8) | p[i];
  }
  return value;
}

// Both strides are needed: source rows may end in padding, and target rows are longer than `width`
// pixels when only part of the area is on the screen.
template <int Bytes>
void convert_rows(const std::uint8_t* source, std::size_t source_stride, const PixelLayout& layout, int width,
                  int height, std::uint8_t* target, std::size_t target_stride) {
  for (int row = 0; row < height; ++row) {
    const std::uint8_t* in = source + row * source_stride;
    std::uint8_t* out = target + row * target_stride;
    for (int column = 0; column < width; ++column, in += Bytes, out += 4) {
      std::uint32_t pixel = read_pixel<Bytes>(in, layout.msb_first);
      out[0] = layout.red.value(pixel);
      out[1] = layout.green.value(pixel);
      out[2] = layout.blue.value(pixel);
      out[3] = 255;
    }
  }
}

// One pass from the display's pixels to RGBA. The usual 24-bit colour in 32-bit pixels is a
// byte shuffle.
void convert(const std::uint8_t* source, const PixelLayout& layout, int width, int height, std::uint8_t* target,
             std::size_t target_stride) {
  std::size_t source_stride = layout.stride(width);
  // Every condition counts, since the shuffle reads fixed byte positions and looks at neither the
  // masks nor the byte order.
  bool usual = layout.bits_per_pixel == 32 && !layout.msb_first && layout.red.shift == 16 && layout.red.bits == 8 &&
               layout.green.shift == 8 && layout.green.bits == 8 && layout.blue.shift == 0 && layout.blue.bits == 8;
  if (usual) {
    for (int row = 0; row < height; ++row) {
      const std::uint8_t* in = source + row * source_stride;
      std::uint8_t* out = target + row * target_stride;
      for (int column = 0; column < width; ++column, in += 4, out += 4) {
        // With the low byte first, 0x00112233 lies in memory as 33 22 11 00 and becomes 11 22 33
        // ff.
        out[0] = in[2];
        out[1] = in[1];
        out[2] = in[0];
        out[3] = 255;
      }
    }
    return;
  }
  switch (layout.bits_per_pixel) {
    case 16:
      return convert_rows<2>(source, source_stride, layout, width, height, target, target_stride);
    case 24:
      return convert_rows<3>(source, source_stride, layout, width, height, target, target_stride);
    // Four-byte pixels with other masks or the high byte first.
    default:
      return convert_rows<4>(source, source_stride, layout, width, height, target, target_stride);
  }
}

// A shared-memory segment the X server writes the image into, which saves the copy through the
// socket. None when the server cannot share memory with us (a remote display).
class SharedImage {
 public:
  // Each step needs the one before it, and a failure returns early with `m_attached` still false,
  // which is what `usable` reports.
  SharedImage(xcb_connection_t* connection, std::size_t size) : m_connection(connection) {
    Freed<xcb_shm_query_version_reply_t> version{
        xcb_shm_query_version_reply(connection, xcb_shm_query_version(connection), nullptr)};
    if (!version) return;
    m_id = shmget(IPC_PRIVATE, size, IPC_CREAT | 0600);
    if (m_id < 0) return;
    void* address = shmat(m_id, nullptr, SHM_RDONLY);
    // Marked for removal at once: the segment goes when both sides have detached, even if we end.
    shmctl(m_id, IPC_RMID, nullptr);
    if (address == reinterpret_cast<void*>(-1)) return;
    // Set before the server is asked to attach, so the destructor unmaps the segment even when the
    // server refuses.
    m_data = static_cast<const std::uint8_t*>(address);
    m_segment = xcb_generate_id(connection);
    // The checked request waits for the server's answer, so a refusal is known before the first
    // `get`. The last argument, read-only, is 0 because the server has to write the pixels, while
    // our own mapping only reads them.
    Freed<xcb_generic_error_t> error{
        xcb_request_check(connection, xcb_shm_attach_checked(connection, m_segment, m_id, 0))};
    m_attached = !error;
  }

  // The server's side and ours are released separately, as ours can exist without the other. The
  // flush sends the detach, which would otherwise wait in xcb's output buffer. The connection must
  // still be open here.
  ~SharedImage() {
    if (m_attached) xcb_shm_detach(m_connection, m_segment);
    if (m_data) shmdt(m_data);
    xcb_flush(m_connection);
  }

  bool usable() const { return m_attached; }

  // The pixels of the area, or null when the server refused.
  const std::uint8_t* get(xcb_window_t root, int x, int y, int width, int height) {
    auto cookie = xcb_shm_get_image(m_connection, root, static_cast<std::int16_t>(x), static_cast<std::int16_t>(y),
                                    static_cast<std::uint16_t>(width), static_cast<std::uint16_t>(height), ~0u,
                                    XCB_IMAGE_FORMAT_Z_PIXMAP, m_segment, 0);
    // The server replies after it has written the image, so the pixels must not be read before
    // this returns. They stay valid until the next `get` or the end of this object.
    Freed<xcb_shm_get_image_reply_t> reply{xcb_shm_get_image_reply(m_connection, cookie, nullptr)};
    return reply ? m_data : nullptr;
  }

 private:
  xcb_connection_t* m_connection;
  int m_id = -1;
  const std::uint8_t* m_data = nullptr;
  xcb_shm_seg_t m_segment = 0;
  bool m_attached = false;
};

// Keeps no state between calls: each grab opens its own connection, reads the layout, copies the
// visible part and disconnects.
class X11ScreenGrab : public ScreenGrab {
 public:
  core::Expected<ScreenPixels> grab(const ScreenArea& area) override {
    if (area.width <= 0 || area.height <= 0) return core::fail(core::keys::screen_size);
    int screen_number = 0;
    // xcb_connect returns an object even when it fails, so the error is asked for separately and
    // the object is disconnected either way.
    Connection display{xcb_connect(nullptr, &screen_number)};
    if (xcb_connection_has_error(display.connection)) return core::fail(core::keys::desktop_dc);
    // The setup and the screens found through it are memory of the connection and must not be used
    // after it closes.
    const xcb_setup_t* setup = xcb_get_setup(display.connection);
    auto screens = xcb_setup_roots_iterator(setup);
    // The display name chooses the screen: ":0.1" gives number 1, so one step. Running out of
    // screens leaves `rem` at 0.
    for (int i = 0; i < screen_number && screens.rem; ++i) xcb_screen_next(&screens);
    if (!screens.rem) return core::fail(core::keys::desktop_dc);
    const xcb_screen_t* screen = screens.data;
    auto layout = layout_of(setup, screen);
    if (!layout) return core::fail(core::keys::surface_copy);

    ScreenPixels pixels;
    pixels.width = static_cast<std::uint32_t>(area.width);
    pixels.height = static_cast<std::uint32_t>(area.height);
    std::size_t target_stride = static_cast<std::size_t>(area.width) * 4;
    try {
      // Zero-filled, so whatever the copy does not reach is already black and needs only its alpha
      // set.
      pixels.rgba.assign(target_stride * area.height, 0);
    } catch (const std::bad_alloc&) {
      return core::fail(core::keys::surface_alloc);
    } catch (const std::length_error&) {
      return core::fail(core::keys::surface_alloc);
    }

    // Only the part of the area that lies on the root window can be read; the rest stays black.
    int left = std::max(area.x, 0);
    int top = std::max(area.y, 0);
    // Added as long long, because x plus width can exceed an int. With x -100, width 300 and a
    // 1920-pixel screen, left is 0 and right is 200.
    int right = std::min<long long>(static_cast<long long>(area.x) + area.width, screen->width_in_pixels);
    int bottom = std::min<long long>(static_cast<long long>(area.y) + area.height, screen->height_in_pixels);
    if (right > left && bottom > top) {
      int width = right - left;
      int height = bottom - top;
      // The visible part may start inside the picture. With x -100 and left 0, it begins 100
      // pixels, or 400 bytes, into the row.
      std::uint8_t* target =
          pixels.rgba.data() + static_cast<std::size_t>(top - area.y) * target_stride + (left - area.x) * 4;
      if (!copy_area(display.connection, screen->root, *layout, left, top, width, height, target, target_stride)) {
        return core::fail(core::keys::surface_copy);
      }
    }
    // `convert` wrote alpha 255 only where it copied, so a partly or wholly off-screen area still
    // has transparent pixels. A fully covered one skips this pass.
    if (right <= left || bottom <= top || right - left < area.width || bottom - top < area.height) {
      for (std::size_t i = 3; i < pixels.rgba.size(); i += 4) pixels.rgba[i] = 255;
    }
    return pixels;
  }

 private:
  static bool copy_area(xcb_connection_t* connection, xcb_window_t root, const PixelLayout& layout, int x, int y,
                        int width, int height, std::uint8_t* target, std::size_t target_stride) {
    // Exactly what `convert` reads: the segment is made this large, and a reply over the socket
    // must hold at least as much.
    std::size_t size = layout.stride(width) * height;
    {
      // The inner scope releases the segment before the plain request below, which is tried when
      // sharing or the shared read fails.
      SharedImage shared(connection, size);
      if (shared.usable()) {
        if (const std::uint8_t* data = shared.get(root, x, y, width, height)) {
          convert(data, layout, width, height, target, target_stride);
          return true;
        }
      }
    }
    auto cookie = xcb_get_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, root, static_cast<std::int16_t>(x),
                                static_cast<std::int16_t>(y), static_cast<std::uint16_t>(width),
                                static_cast<std::uint16_t>(height), ~0u);
    Freed<xcb_get_image_reply_t> reply{xcb_get_image_reply(connection, cookie, nullptr)};
    // A shorter reply would make `convert` read past its end.
    if (!reply || static_cast<std::size_t>(xcb_get_image_data_length(reply.value)) < size) return false;
    convert(xcb_get_image_data(reply.value), layout, width, height, target, target_stride);
    return true;
  }
};

}  // namespace

std::shared_ptr<ScreenGrab> make_x11_screen_grab() { return std::make_shared<X11ScreenGrab>(); }

}  // namespace platform

// Covers: a still picture over a window's page while the page is still drawing the same picture.
#include <algorithm>

#include "shell/shell_impl.hpp"

namespace shell {

namespace {

// A page that has not drawn itself by then never will (its web process may be gone).
constexpr guint kCoverSeconds = 5;
// The page tells of its drawing before the frame with it may have reached the window: the cover
// stays for two more frames of the view (one was not always enough), or this long when the page's
// frame was already there and no other follows.
constexpr int kFramesAfterDrawn = 2;
constexpr guint kLastFrameMs = 150;

// Drawn after the window's own drawing, so above the web view, for every frame it draws while
// covered; input still goes to the page.
gboolean draw_cover(GtkWidget* widget, cairo_t* cr, gpointer data) {
  const CoverState& cover = static_cast<ShellWindow*>(data)->cover;
  if (!cover.picture) return FALSE;
  cairo_save(cr);
  cairo_scale(cr, gtk_widget_get_allocated_width(widget) / cover.width,
              gtk_widget_get_allocated_height(widget) / cover.height);
  cairo_set_source_surface(cr, cover.picture, 0, 0);
  // Its pixels onto the window's pixels: nothing to smooth.
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
  cairo_paint(cr);
  cairo_restore(cr);
  return FALSE;
}

gboolean expire_cover(gpointer data) {
  auto* window = static_cast<ShellWindow*>(data);
  window->cover.expiry = 0;
  window->shell->drop_cover(*window);
  return G_SOURCE_REMOVE;
}

gboolean count_view_frame(GtkWidget*, cairo_t*, gpointer data) {
  auto* window = static_cast<ShellWindow*>(data);
  CoverState& cover = window->cover;
  // Not from within the drawing: the next one draws without the cover.
  if (cover.picture && cover.ending && ++cover.frames_since_drawn == kFramesAfterDrawn) {
    if (cover.expiry) g_source_remove(cover.expiry);
    cover.expiry = g_idle_add_full(G_PRIORITY_HIGH_IDLE, expire_cover, window, nullptr);
  }
  return FALSE;
}

void on_hide_drop_cover(GtkWidget*, gpointer data) {
  auto* window = static_cast<ShellWindow*>(data);
  window->shell->drop_cover(*window);
}

// Cairo's opaque format, one native-endian 0x00RRGGBB word a pixel, with the tint laid over.
cairo_surface_t* tinted_picture(const core::WindowCover& cover) {
  cairo_surface_t* surface =
      cairo_image_surface_create(CAIRO_FORMAT_RGB24, static_cast<int>(cover.width), static_cast<int>(cover.height));
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    return nullptr;
  }
  cairo_surface_flush(surface);
  unsigned char* rows = cairo_image_surface_get_data(surface);
  auto stride = static_cast<std::size_t>(cairo_image_surface_get_stride(surface));
  const std::uint32_t alpha = cover.tint & 0xff;
  const std::uint32_t tint[3] = {((cover.tint >> 24) & 0xff) * alpha, ((cover.tint >> 16) & 0xff) * alpha,
                                 ((cover.tint >> 8) & 0xff) * alpha};
  // c · (1 − a) + t · a, rounded, in 8-bit steps as the page's compositing does.
  auto blend = [&](std::uint32_t c, int i) { return (c * (255 - alpha) + tint[i] + 127) / 255; };
  const std::uint8_t* source = cover.rgba.data();
  for (std::uint32_t y = 0; y < cover.height; ++y) {
    auto* row = reinterpret_cast<std::uint32_t*>(rows + y * stride);
    for (std::uint32_t x = 0; x < cover.width; ++x, source += 4) {
      row[x] = (blend(source[0], 0) << 16) | (blend(source[1], 1) << 8) | blend(source[2], 2);
    }
  }
  cairo_surface_mark_dirty(surface);
  return surface;
}

// The picture as the window's own kind of surface (an X pixmap), made before the window shows, so
// that its frames copy it on the server instead of sending it each time; its size in the window's
// units goes to `cover`.
cairo_surface_t* window_surface_of(GtkWidget* window, cairo_surface_t* picture, CoverState& cover) {
  int width = cairo_image_surface_get_width(picture);
  int height = cairo_image_surface_get_height(picture);
  cover.width = width;
  cover.height = height;
  GdkWindow* gdk = gtk_widget_get_window(window);
  if (!gdk) return cairo_surface_reference(picture);
  int scale = std::max(1, gdk_window_get_scale_factor(gdk));
  cairo_surface_t* surface = gdk_window_create_similar_surface(gdk, CAIRO_CONTENT_COLOR, (width + scale - 1) / scale,
                                                               (height + scale - 1) / scale);
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    return cairo_surface_reference(picture);
  }
  cairo_t* cr = cairo_create(surface);
  cairo_scale(cr, 1.0 / scale, 1.0 / scale);
  cairo_set_source_surface(cr, picture, 0, 0);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_paint(cr);
  cairo_destroy(cr);
  cairo_surface_flush(surface);
  cover.width = static_cast<double>(width) / scale;
  cover.height = static_cast<double>(height) / scale;
  return surface;
}

}  // namespace

void GtkShell::Impl::lay_cover(ShellWindow& window, cairo_surface_t* picture) {
  drop_cover(window);
  CoverState& cover = window.cover;
  if (!cover.draw_connected) {
    cover.draw_connected = true;
    g_signal_connect_after(window.window, "draw", G_CALLBACK(draw_cover), &window);
    g_signal_connect(window.window, "hide", G_CALLBACK(on_hide_drop_cover), &window);
  }
  if (window.view && cover.watched_view != window.view) {
    cover.watched_view = window.view;
    g_signal_connect_after(window.view, "draw", G_CALLBACK(count_view_frame), &window);
  }
  cover.picture = window_surface_of(window.window, picture, cover);
  cover.expiry = g_timeout_add_seconds(kCoverSeconds, expire_cover, &window);
  gtk_widget_queue_draw(window.window);
}

void GtkShell::Impl::end_cover(ShellWindow& window) {
  CoverState& cover = window.cover;
  if (!cover.picture || cover.ending) return;
  cover.ending = true;
  cover.frames_since_drawn = 0;
  if (cover.expiry) g_source_remove(cover.expiry);
  cover.expiry = g_timeout_add(kLastFrameMs, expire_cover, &window);
}

void GtkShell::Impl::drop_cover(ShellWindow& window) {
  CoverState& cover = window.cover;
  if (cover.expiry) g_source_remove(cover.expiry);
  cover.expiry = 0;
  cover.ending = false;
  if (!cover.picture) return;
  cairo_surface_destroy(cover.picture);
  cover.picture = nullptr;
  gtk_widget_queue_draw(window.window);
}

void GtkShell::cover_window(std::string_view label, const core::WindowCover& cover) {
  if (cover.width == 0 || cover.height == 0 || cover.rgba.size() < std::size_t{cover.width} * cover.height * 4) return;
  // Made here, off the main thread; the window takes it over there.
  cairo_surface_t* picture = tinted_picture(cover);
  if (!picture) return;
  (void)m->call_on_main(
      [impl = m.get(), label = std::string(label), picture] {
        if (ShellWindow* window = impl->find(label)) impl->lay_cover(*window, picture);
        return true;
      },
      false);
  cairo_surface_destroy(picture);
}

}  // namespace shell

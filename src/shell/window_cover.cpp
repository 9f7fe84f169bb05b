// Covers: a still picture over a window's page while the page is still drawing the same picture.
#include <cstring>

#include "shell/shell_impl.hpp"

namespace shell {

namespace {

// A page that has not drawn itself by then never will (its web process may be gone).
constexpr guint kCoverSeconds = 5;
// The page tells of its drawing before the frame with it may have reached the window: the cover
// stays for the frames that follow (the second one certainly holds what the page drew), or this
// long when the page's frame was already there and no other follows.
constexpr int kFramesAfterDrawn = 2;
constexpr guint kLastFrameMs = 150;

// Drawn after the window's own drawing, so above the web view, for every frame it draws while
// covered; input still goes to the page.
gboolean draw_cover(GtkWidget* widget, cairo_t* cr, gpointer data) {
  const CoverState& cover = static_cast<ShellWindow*>(data)->cover;
  if (!cover.picture) return FALSE;
  double width = gtk_widget_get_allocated_width(widget);
  double height = gtk_widget_get_allocated_height(widget);
  cairo_save(cr);
  cairo_scale(cr, width / cairo_image_surface_get_width(cover.picture),
              height / cairo_image_surface_get_height(cover.picture));
  cairo_set_source_surface(cr, cover.picture, 0, 0);
  // Physical pixels onto physical pixels: nothing to smooth.
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
  cairo_paint(cr);
  cairo_restore(cr);
  cairo_set_source_rgba(cr, cover.tint[0], cover.tint[1], cover.tint[2], cover.tint[3]);
  cairo_paint(cr);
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

// Cairo's opaque format: one native-endian 0x00RRGGBB word a pixel.
cairo_surface_t* opaque_picture(const core::WindowCover& cover) {
  cairo_surface_t* surface =
      cairo_image_surface_create(CAIRO_FORMAT_RGB24, static_cast<int>(cover.width), static_cast<int>(cover.height));
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    return nullptr;
  }
  cairo_surface_flush(surface);
  unsigned char* rows = cairo_image_surface_get_data(surface);
  auto stride = static_cast<std::size_t>(cairo_image_surface_get_stride(surface));
  const std::uint8_t* source = cover.rgba.data();
  for (std::uint32_t y = 0; y < cover.height; ++y) {
    auto* row = reinterpret_cast<std::uint32_t*>(rows + y * stride);
    for (std::uint32_t x = 0; x < cover.width; ++x, source += 4) {
      row[x] = (std::uint32_t{source[0]} << 16) | (std::uint32_t{source[1]} << 8) | source[2];
    }
  }
  cairo_surface_mark_dirty(surface);
  return surface;
}

}  // namespace

void GtkShell::Impl::lay_cover(ShellWindow& window, cairo_surface_t* picture, const double (&tint)[4]) {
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
  cover.picture = picture;
  std::memcpy(cover.tint, tint, sizeof cover.tint);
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
  cairo_surface_t* picture = opaque_picture(cover);
  if (!picture) return;
  double tint[4] = {((cover.tint >> 24) & 0xff) / 255.0, ((cover.tint >> 16) & 0xff) / 255.0,
                    ((cover.tint >> 8) & 0xff) / 255.0, (cover.tint & 0xff) / 255.0};
  bool laid = m->call_on_main(
      [impl = m.get(), label = std::string(label), picture, &tint] {
        ShellWindow* window = impl->find(label);
        if (!window) return false;
        impl->lay_cover(*window, picture, tint);
        return true;
      },
      false);
  if (!laid) cairo_surface_destroy(picture);
}

}  // namespace shell

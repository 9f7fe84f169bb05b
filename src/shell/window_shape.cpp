// Windows whose page leaves the corners transparent: without a compositing manager the desktop
// cannot show through those corners and the X server paints them black, so such a window gets
// an X bounding shape of the page's outline. A compositor that starts later blends the corners
// itself, and the shape goes again.
#include <X11/extensions/shape.h>
#include <gdk/gdkx.h>

#include <vector>

#include "shell/shell_impl.hpp"
#include "shell/window_outline.hpp"

namespace shell {

namespace {

void apply_shape(ShellWindow& window, int width, int height) {
  GtkWidget* widget = window.window;
  GdkWindow* native = gtk_widget_get_window(widget);
  // Before realize there is no X window yet; realize comes back here.
  if (!native || !GDK_IS_X11_WINDOW(native)) return;
  bool wanted = !gdk_screen_is_composited(gtk_widget_get_screen(widget));
  int scale = gdk_window_get_scale_factor(native);
  ShapeState now{native, wanted, wanted ? width * scale : 0, wanted ? height * scale : 0};
  if (now == window.shape) return;
  window.shape = now;
  // Set on the X window itself: taking GDK's shape away again left it on the hidden ring.
  Display* display = GDK_WINDOW_XDISPLAY(native);
  Window xid = GDK_WINDOW_XID(native);
  if (!wanted) {
    XShapeCombineMask(display, xid, ShapeBounding, 0, 0, None, ShapeSet);
    return;
  }
  core::WindowOutline outline = *window.spec.outline;
  outline.radius *= scale;
  outline.inset *= scale;
  std::vector<XRectangle> rectangles;
  for (const PixelSpan& span : outline_spans(outline, now.width, now.height)) {
    rectangles.push_back(XRectangle{static_cast<short>(span.x), static_cast<short>(span.y),
                                    static_cast<unsigned short>(span.width), static_cast<unsigned short>(span.height)});
  }
  XShapeCombineRectangles(display, xid, ShapeBounding, 0, 0, rectangles.data(), static_cast<int>(rectangles.size()),
                          ShapeSet, YXBanded);
}

// A hidden window's allocation is not its size; its X window keeps the size it had.
void apply_shape_at_window_size(ShellWindow& window) {
  if (GdkWindow* native = gtk_widget_get_window(window.window)) {
    apply_shape(window, gdk_window_get_width(native), gdk_window_get_height(native));
  }
}

void on_size_allocate(GtkWidget*, GdkRectangle* allocation, gpointer data) {
  apply_shape(*static_cast<ShellWindow*>(data), allocation->width, allocation->height);
}

void on_realize(GtkWidget*, gpointer data) { apply_shape_at_window_size(*static_cast<ShellWindow*>(data)); }

void on_composited_changed(GdkScreen*, gpointer data) {
  for (auto& [label, window] : static_cast<GtkShell::Impl*>(data)->windows) {
    if (window->spec.outline) apply_shape_at_window_size(*window);
  }
}

}  // namespace

void GtkShell::Impl::follow_outline(ShellWindow& window) {
  if (!window.spec.outline) return;
  g_signal_connect(window.window, "size-allocate", G_CALLBACK(on_size_allocate), &window);
  g_signal_connect_after(window.window, "realize", G_CALLBACK(on_realize), &window);
}

void GtkShell::Impl::watch_compositor() {
  // GDK follows the owner of the screen's _NET_WM_CM_S selection.
  g_signal_connect(gdk_screen_get_default(), "composited-changed", G_CALLBACK(on_composited_changed), this);
}

}  // namespace shell

// Docks, task bars and window switchers group windows by WM_CLASS and show their _NET_WM_ICON.
// GTK gives both only to ordinary toplevels it maps itself; the ring (override-redirect), the
// tray icon and any window a library makes get them here, as each is mapped.
#include <gdk/gdkx.h>

#include "shell/shell_impl.hpp"

namespace shell {

namespace {

gboolean on_map(GSignalInvocationHint*, guint count, const GValue* values, gpointer data) {
  if (count == 0) return TRUE;
  GObject* object = static_cast<GObject*>(g_value_get_object(&values[0]));
  if (!GTK_IS_WINDOW(object)) return TRUE;
  // The hook runs before the window is mapped, and a widget is realized before its map.
  GdkWindow* window = gtk_widget_get_window(GTK_WIDGET(object));
  if (!window || !GDK_IS_X11_WINDOW(window)) return TRUE;
  XClassHint hint{const_cast<char*>(g_get_prgname()), const_cast<char*>(gdk_get_program_class())};
  XSetClassHint(GDK_WINDOW_XDISPLAY(window), GDK_WINDOW_XID(window), &hint);
  if (data) gdk_window_set_icon_list(window, static_cast<GList*>(data));
  return TRUE;
}

gpointer ref_icon(gconstpointer icon, gpointer) { return g_object_ref(const_cast<gpointer>(icon)); }

}  // namespace

void GtkShell::Impl::give_every_window_the_program_identity(GList* icons) {
  GList* kept = g_list_copy_deep(icons, ref_icon, nullptr);
  // Held for the whole run: the hook stays for as long as the program maps windows.
  g_signal_add_emission_hook(g_signal_lookup("map", GTK_TYPE_WIDGET), 0, on_map, kept, nullptr);
}

}  // namespace shell

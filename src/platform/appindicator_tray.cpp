#include <gtk/gtk.h>
#include <libayatana-appindicator/app-indicator.h>

#include <string>
#include <string_view>

#include "core/file_write.hpp"
#include "core/folders.hpp"
#include "platform/tray_icon.hpp"

namespace platform {

namespace {

// The indicator takes its image from a file: the PNG is put in this user's private temporary
// folder, named after its size so that a changed icon never meets a cached one.
core::Expected<std::filesystem::path> write_icon_file(const std::vector<std::uint8_t>& png) {
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
  GError* error = nullptr;
  bool decoded = loader && gdk_pixbuf_loader_write(loader, png.data(), png.size(), &error) &&
                 gdk_pixbuf_loader_close(loader, &error) && gdk_pixbuf_loader_get_pixbuf(loader);
  std::string reason = error && error->message ? error->message : "not a PNG image";
  if (error) g_error_free(error);
  if (loader) g_object_unref(loader);
  if (!decoded) return core::fail("Could not decode the tray image: " + reason);

  auto folder = core::user_temp_dir();
  if (!folder) return std::unexpected(folder.error());
  std::filesystem::path path = *folder / ("kelto-tray-" + std::to_string(png.size()) + ".png");
  auto written =
      core::replace_file_atomically(path, std::string_view(reinterpret_cast<const char*>(png.data()), png.size()));
  if (!written) return std::unexpected(written.error());
  return path;
}

// "Alt+Shift+2" in GTK's form, "<Alt><Shift>2": every part before the key is a modifier.
std::string gtk_accelerator_text(std::string_view accelerator) {
  std::string text;
  std::size_t start = 0;
  for (std::size_t plus = accelerator.find('+'); plus != std::string_view::npos; plus = accelerator.find('+', start)) {
    std::string_view modifier = accelerator.substr(start, plus - start);
    text += "<" + std::string(modifier == "Ctrl" ? "Control" : modifier) + ">";
    start = plus + 1;
  }
  return text + std::string(accelerator.substr(start));
}

// Gives the item its shortcut as a key binding of a group that no window holds, so it fires
// nothing: the menu item's accel label draws it the GTK way in an XEmbed tray, and the
// indicator's menu exporter publishes it as the dbusmenu "shortcut" property. A text GTK cannot
// read leaves the item without one.
void show_accelerator(GtkWidget* item, GtkAccelGroup* group, std::string_view accelerator) {
  guint key = 0;
  GdkModifierType modifiers{};
  gtk_accelerator_parse(gtk_accelerator_text(accelerator).c_str(), &key, &modifiers);
  if (key != 0) gtk_widget_add_accelerator(item, "activate", group, key, modifiers, GTK_ACCEL_VISIBLE);
}

class AppIndicatorTray final : public TrayIcon {
 public:
  AppIndicatorTray(AppIndicator* indicator, std::function<void(const std::string&)> on_item)
      : m_indicator(indicator), m_on_item(std::move(on_item)) {}

  ~AppIndicatorTray() override { g_object_unref(m_indicator); }

  core::Expected<void> set_menu(const TrayMenu& menu) override {
    GtkWidget* widget = gtk_menu_new();
    if (!widget) return core::fail("Could not create the tray menu.");
    GtkAccelGroup* group = gtk_accel_group_new();
    gtk_menu_set_accel_group(GTK_MENU(widget), group);
    // The menu lets its group go before its items, whose accel labels still reach for it while
    // they go: the group lives until the menu is gone.
    g_object_weak_ref(
        G_OBJECT(widget), [](gpointer data, GObject*) { g_object_unref(data); }, group);
    for (const TrayMenuEntry& entry : menu) {
      if (entry.separator) {
        gtk_menu_shell_append(GTK_MENU_SHELL(widget), gtk_separator_menu_item_new());
        continue;
      }
      GtkWidget* item = gtk_menu_item_new_with_label(entry.label.c_str());
      if (!entry.accelerator.empty()) show_accelerator(item, group, entry.accelerator);
      g_object_set_data_full(G_OBJECT(item), "kelto-id", g_strdup(entry.id.c_str()), g_free);
      g_signal_connect(item, "activate", G_CALLBACK(on_activate), this);
      gtk_menu_shell_append(GTK_MENU_SHELL(widget), item);
    }
    gtk_widget_show_all(widget);
    app_indicator_set_menu(m_indicator, GTK_MENU(widget));
    return {};
  }

 private:
  static void on_activate(GtkMenuItem* item, gpointer self) {
    const char* id = static_cast<const char*>(g_object_get_data(G_OBJECT(item), "kelto-id"));
    auto* tray = static_cast<AppIndicatorTray*>(self);
    if (id && tray->m_on_item) tray->m_on_item(id);
  }

  AppIndicator* m_indicator;
  std::function<void(const std::string&)> m_on_item;
};

}  // namespace

core::Expected<std::unique_ptr<TrayIcon>> create_appindicator_tray(TraySpec spec) {
  auto icon = write_icon_file(spec.png);
  if (!icon) return std::unexpected(icon.error());
  AppIndicator* indicator =
      app_indicator_new(spec.id.c_str(), icon->c_str(), APP_INDICATOR_CATEGORY_APPLICATION_STATUS);
  if (!indicator) return core::fail("Could not create the tray icon.");
  app_indicator_set_title(indicator, spec.tooltip.c_str());
  auto tray = std::make_unique<AppIndicatorTray>(indicator, std::move(spec.on_item));
  auto menu = tray->set_menu(spec.menu);
  if (!menu) return std::unexpected(menu.error());
  // The indicator shows only with a menu in place.
  app_indicator_set_status(indicator, APP_INDICATOR_STATUS_ACTIVE);
  return tray;
}

}  // namespace platform

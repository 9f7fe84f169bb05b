/*
 * Opens files with their default application and shows them in the file manager, using GIO and the
 * session bus. Both actions block until GIO answers and turn a GError into the text of the
 * returned error. GObject references are released on every return path by a small guard, while
 * plain GLib memory is freed by hand.
 */
#include "platform/gio_desktop.hpp"

#include <gio/gio.h>

#include <string>

namespace platform {

namespace {

// Owns one reference and drops it at the end of the scope; null is allowed. It must not be copied,
// as each copy would drop the same reference.
template <class T>
struct GObjectRef {
  T* object = nullptr;
  ~GObjectRef() {
    if (object) g_object_unref(object);
  }
};

// Takes ownership of `error`: the message is copied before the error is freed, so the pointer must
// not be used afterwards. The fallback serves when there is no error or no message.
std::string take_message(GError* error, const char* fallback) {
  std::string text = error && error->message ? error->message : fallback;
  if (error) g_error_free(error);
  return text;
}

}  // namespace

core::Expected<void> GioDesktop::open_with_default_handler(const std::filesystem::path& item) {
  GObjectRef<GFile> file{g_file_new_for_path(item.c_str())};
  GError* error = nullptr;
  // The handler of the item's content type; a program file is handed to that handler (if any),
  // never executed.
  GObjectRef<GAppInfo> handler{g_file_query_default_handler(file.object, nullptr, &error)};
  if (!handler.object) return core::fail(take_message(error, "no default application"));
  // A one-element list on the stack, neither allocated nor freed; `file` keeps the reference to
  // its element.
  GList files{file.object, nullptr, nullptr};
  if (!g_app_info_launch(handler.object, &files, nullptr, &error)) {
    return core::fail(take_message(error, "the application did not start"));
  }
  return {};
}

core::Expected<void> GioDesktop::show_in_file_manager(const std::filesystem::path& item) {
  GError* error = nullptr;
  GObjectRef<GDBusConnection> bus{g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error)};
  if (!bus.object) return core::fail(take_message(error, "no session bus"));

  GObjectRef<GFile> file{g_file_new_for_path(item.c_str())};
  char* uri = g_file_get_uri(file.object);
  GVariantBuilder uris;
  g_variant_builder_init(&uris, G_VARIANT_TYPE("as"));
  // The builder copies the string, so the URI can be freed right away.
  g_variant_builder_add(&uris, "s", uri);
  g_free(uri);
  // Building the "(ass)" tuple uses up the builder, and the call takes over the floating tuple, so
  // neither is released here. The calling thread waits up to the bus timeout; only the arrival of
  // a reply matters, not its content.
  GVariant* reply = g_dbus_connection_call_sync(
      bus.object, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1",
      "ShowItems", g_variant_new("(ass)", &uris, ""), nullptr, G_DBUS_CALL_FLAGS_NONE,
      static_cast<int>(m_bus_timeout.count()), nullptr, &error);
  if (!reply) return core::fail(take_message(error, "the file manager did not answer"));
  g_variant_unref(reply);
  return {};
}

std::shared_ptr<Desktop> make_gio_desktop() { return std::make_shared<GioDesktop>(); }

}  // namespace platform

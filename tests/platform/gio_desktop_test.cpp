/*
 * Runs `GioDesktop` against a private D-Bus session, with or without a file manager on it. The
 * fixture starts the bus, and `start_file_manager` registers a small service whose own thread
 * records the URIs it receives. The test thread reads them through `shown`, so the list is guarded
 * by a mutex. `start_file_manager` has to run before the desktop call in a test that expects an
 * answer.
 */
#include "platform/gio_desktop.hpp"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <mutex>
#include <thread>

namespace platform {
namespace {

// The argument types must agree with the "(as&s)" format the handler unpacks: an array of strings,
// then one string.
constexpr const char* kFileManagerXml = R"(
<node>
  <interface name="org.freedesktop.FileManager1">
    <method name="ShowItems">
      <arg type="as" name="URIs" direction="in"/>
      <arg type="s" name="StartupId" direction="in"/>
    </method>
  </interface>
</node>)";

// A private session bus with a file manager on it that records what it was asked to show.
class FileManagerOnPrivateBus : public testing::Test {
 protected:
  void SetUp() override {
    // Bringing the test bus up also points the session bus address in the environment at it, so
    // code that asks for the session bus gets this one.
    m_bus = g_test_dbus_new(G_TEST_DBUS_NONE);
    g_test_dbus_up(m_bus);
    m_context = g_main_context_new();
    m_loop = g_main_loop_new(m_context, FALSE);
  }

  void TearDown() override {
    // Joinable only if a test started the service. The loop must stop before the connection and
    // context it uses are released, and the bus goes down after its client has closed.
    if (m_thread.joinable()) {
      g_main_loop_quit(m_loop);
      m_thread.join();
    }
    if (m_service) {
      g_dbus_connection_close_sync(m_service, nullptr, nullptr);
      g_object_unref(m_service);
    }
    g_main_loop_unref(m_loop);
    g_main_context_unref(m_context);
    g_test_dbus_down(m_bus);
    g_object_unref(m_bus);
  }

  void start_file_manager() {
    // GDBus delivers method calls to the context that is thread-default at registration, so this
    // must come before the object is registered.
    g_main_context_push_thread_default(m_context);
    // A separate connection, not the process's shared session connection.
    m_service =
        g_dbus_connection_new_for_address_sync(g_test_dbus_get_bus_address(m_bus),
                                               GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                                    G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
                                               nullptr, nullptr, nullptr);
    ASSERT_NE(m_service, nullptr);
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kFileManagerXml, nullptr);
    static const GDBusInterfaceVTable vtable = {
        [](GDBusConnection*, const char*, const char*, const char*, const char*, GVariant* parameters,
           GDBusMethodInvocation* invocation, gpointer self) {
          auto* test = static_cast<FileManagerOnPrivateBus*>(self);
          GVariantIter* uris = nullptr;
          const char* startup = nullptr;
          // The iterator is owned here and freed below; `startup` merely points into `parameters`.
          g_variant_get(parameters, "(as&s)", &uris, &startup);
          const char* uri = nullptr;
          std::lock_guard lock(test->m_mutex);
          while (g_variant_iter_next(uris, "&s", &uri)) test->m_shown.push_back(uri);
          g_variant_iter_free(uris);
          // The reply goes out after the URIs are stored, so a caller that waited for it will find
          // them in `shown`.
          g_dbus_method_invocation_return_value(invocation, nullptr);
        },
        nullptr,
        nullptr,
        {}};
    g_dbus_connection_register_object(m_service, "/org/freedesktop/FileManager1", node->interfaces[0], &vtable, this,
                                      nullptr, nullptr);
    // The registration keeps its own reference to the interface description.
    g_dbus_node_info_unref(node);
    // The name is requested after the object exists, so a caller that finds the name also finds
    // the object.
    GVariant* owned =
        g_dbus_connection_call_sync(m_service, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                    "RequestName", g_variant_new("(su)", "org.freedesktop.FileManager1", 4u),
                                    G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
    ASSERT_NE(owned, nullptr);
    g_variant_unref(owned);
    // Pushing a context also acquires it, so this thread must release it before the service thread
    // pushes it.
    g_main_context_pop_thread_default(m_context);
    // The service answers from its own context, on a thread of its own.
    m_thread = std::thread([this] {
      g_main_context_push_thread_default(m_context);
      g_main_loop_run(m_loop);
      g_main_context_pop_thread_default(m_context);
    });
  }

  std::vector<std::string> shown() {
    std::lock_guard lock(m_mutex);
    return m_shown;
  }

 private:
  GTestDBus* m_bus = nullptr;
  GMainContext* m_context = nullptr;
  GMainLoop* m_loop = nullptr;
  GDBusConnection* m_service = nullptr;
  std::thread m_thread;
  std::mutex m_mutex;
  std::vector<std::string> m_shown;
};

TEST_F(FileManagerOnPrivateBus, ShowItemsCarriesTheFileUri) {
  start_file_manager();
  GioDesktop desktop;
  auto done = desktop.show_in_file_manager("/tmp/a folder/photo #1.png");
  ASSERT_TRUE(done.has_value()) << done.error().message;
  // The space becomes %20 and the # becomes %23, since a bare # would start a URI fragment; the
  // slashes stay.
  EXPECT_EQ(shown(), std::vector<std::string>{"file:///tmp/a%20folder/photo%20%231.png"});
}

TEST_F(FileManagerOnPrivateBus, NoFileManagerOnTheBusIsAnError) {
  // The bus is up but nothing owns the name, and the error has to say which service was missing.
  GioDesktop desktop(std::chrono::seconds(5));
  auto done = desktop.show_in_file_manager("/tmp/photo.png");
  ASSERT_FALSE(done.has_value());
  EXPECT_NE(done.error().message.find("org.freedesktop.FileManager1"), std::string::npos) << done.error().message;
}

}  // namespace
}  // namespace platform

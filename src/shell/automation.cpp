// The test mode: WebKitWebDriver may drive every window's page. Off unless start-up asks for it.
#include "core/window_labels.hpp"
#include "shell/shell_impl.hpp"

namespace shell {

namespace {

// A new session drives the home window; the others are reached by switching windows.
WebKitWebView* on_create_web_view(WebKitAutomationSession*, gpointer data) {
  auto* impl = static_cast<GtkShell::Impl*>(data);
  ShellWindow* window = impl->find(core::windows::main);
  if (!window && !impl->windows.empty()) window = impl->windows.begin()->second.get();
  return window ? window->view : nullptr;
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
  auto* impl = static_cast<GtkShell::Impl*>(data);
  const auto& identity = impl->context.identity;
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, identity.name.c_str());
  webkit_application_info_set_version(info, identity.version.major, identity.version.minor, identity.version.patch);
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_create_web_view), impl);
}

}  // namespace

void GtkShell::Impl::enable_automation() {
  webkit_web_context_set_automation_allowed(web_context, TRUE);
  g_signal_connect(web_context, "automation-started", G_CALLBACK(on_automation_started), this);
}

}  // namespace shell

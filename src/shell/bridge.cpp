// The bridge between the page and the back end: one script message handler with reply per web
// view for calls, one delivery function in the page for events.
#include <fmt/format.h>

#include <cstdio>

#include "commands/command_table.hpp"
#include "config/access_grant.hpp"
#include "core/json.hpp"
#include "shell/main_thread_release.hpp"
#include "shell/page_origin.hpp"
#include "shell/shell_impl.hpp"

namespace shell {

namespace {

constexpr const char* kChannel = "kelto";

// Runs before any script of the page, in its main frame only. The channel and the token stay in
// this closure; the page sees nothing but `window.__KELTO__.invoke`.
std::string marker_script(std::string_view token) {
  return fmt::format(R"JS((() => {{
  const channel = window.webkit.messageHandlers.{0};
  const token = "{1}";
  const invoke = (command, args) =>
    channel
      .postMessage(JSON.stringify({{ token, command: String(command), args: args === undefined ? {{}} : args }}))
      .then((answer) => {{
        const result = JSON.parse(answer);
        if (Object.prototype.hasOwnProperty.call(result, "error")) {{
          // A failure with a code comes as an object that keeps both; one without stays its text.
          if (typeof result.code === "string") throw {{ message: result.error, code: result.code }};
          throw result.error;
        }}
        return result.reply;
      }});
  Object.defineProperty(window, "__KELTO__", {{
    value: Object.freeze({{ invoke }}),
    enumerable: false,
    configurable: false,
    writable: false,
  }});
}})();
)JS",
                     kChannel, token);
}

// Hands the answer to the page on the main thread, whichever thread it comes from.
class PendingReply {
 public:
  PendingReply(WebKitScriptMessageReply* reply, JSCContext* context)
      : m_reply(webkit_script_message_reply_ref(reply)), m_context(JSC_CONTEXT(g_object_ref(context))) {}
  ~PendingReply() {
    webkit_script_message_reply_unref(m_reply);
    g_object_unref(m_context);
  }
  PendingReply(const PendingReply&) = delete;
  PendingReply& operator=(const PendingReply&) = delete;

  void send(const core::Expected<std::string>& answer) {
    std::string text = answer ? "{\"reply\":" + *answer + "}" : "{" + commands::error_members(answer.error()) + "}";
    JSCValue* value = jsc_value_new_string(m_context, text.c_str());
    webkit_script_message_reply_return_value(m_reply, value);
    g_object_unref(value);
  }

 private:
  WebKitScriptMessageReply* m_reply;
  JSCContext* m_context;
};

Reply make_reply(GtkShell::Impl* impl, WebKitScriptMessageReply* reply, JSCContext* context) {
  // The reply and its context are WebKit objects: whichever thread drops the answer last, they
  // are released on the main thread.
  auto pending = share_released_on_main(
      std::make_unique<PendingReply>(reply, context), [impl] { return impl->on_main(); },
      [impl](std::function<void()> task) { return impl->queue.post(std::move(task)); });
  return [impl, pending](core::Expected<std::string> answer) {
    if (impl->on_main()) {
      pending->send(answer);
    } else {
      // Once the loop has ended nobody waits for the answer any more.
      impl->queue.post([pending, answer = std::move(answer)] { pending->send(answer); });
    }
  };
}

struct Call {
  std::string token;
  std::string command;
  core::Json args;
};

core::Expected<Call> read_call(JSCValue* value) {
  if (!jsc_value_is_string(value)) return core::fail("A call from the page must be a JSON text.");
  char* text = jsc_value_to_string(value);
  auto json = core::parse_json(text ? text : "");
  g_free(text);
  if (!json) return core::fail("A call from the page could not be read: " + json.error().message);
  auto reader = core::FieldReader::open(*json, "struct Call");
  if (!reader) return std::unexpected(reader.error());
  auto token = reader->required("token", core::decode_string);
  if (!token) return std::unexpected(token.error());
  auto command = reader->required("command", core::decode_string);
  if (!command) return std::unexpected(command.error());
  const core::Json* args = reader->find("args");
  return Call{std::move(*token), std::move(*command), args ? *args : core::Json::object()};
}

gboolean on_call(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* message_reply, gpointer data) {
  auto* window = static_cast<ShellWindow*>(data);
  GtkShell::Impl* impl = window->shell;
  Reply reply = make_reply(impl, message_reply, jsc_value_get_context(value));

  auto call = read_call(value);
  if (!call) {
    reply(std::unexpected(call.error()));
    return TRUE;
  }
  const char* page = webkit_web_view_get_uri(window->view);
  bool local = call->token == impl->token && page && is_page_url(page);
  auto admitted =
      config::check_call(impl->context.grant, call->command, config::Caller{window->label, window->label, local});
  if (!admitted) {
    reply(std::unexpected(admitted.error()));
    return TRUE;
  }
  if (call->command.starts_with("plugin:")) {
    impl->run_shell_operation(*window, call->command, call->args, std::move(reply));
    return TRUE;
  }
  std::string name = call->command;
  bool known = impl->hooks.on_command &&
               impl->hooks.on_command(PageCall{std::move(call->command), std::move(call->args), reply});
  if (!known) reply(core::fail(commands::command_not_found(name)));
  return TRUE;
}

}  // namespace

void GtkShell::Impl::install_bridge(ShellWindow& window) {
  std::string signal = std::string("script-message-with-reply-received::") + kChannel;
  g_signal_connect(window.content, signal.c_str(), G_CALLBACK(on_call), &window);
  webkit_user_content_manager_register_script_message_handler_with_reply(window.content, kChannel, nullptr);
  WebKitUserScript* script = webkit_user_script_new(marker_script(token).c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(window.content, script);
  webkit_user_script_unref(script);
}

void GtkShell::Impl::deliver_event(ShellWindow& window, std::string_view name, std::string_view payload_json) {
  if (!window.view) {
    // A page made on first show and kept from then on hears what was sent before it existed (an
    // OCR request right after the editor was opened); a page let go asks for its state again.
    if (!window.spec.release_hidden_page) window.waiting_events.emplace_back(name, payload_json);
    return;
  }
  if (!window.page_loaded) {
    // Sent now, it would reach the document the view is leaving.
    window.waiting_events.emplace_back(name, payload_json);
    return;
  }
  // Both travel as string literals; the page parses the payload itself.
  std::string script = fmt::format("window.__KELTO_DELIVER__ && window.__KELTO_DELIVER__({}, {});",
                                   core::to_compact(core::Json(std::string(name))),
                                   core::to_compact(core::Json(std::string(payload_json))));
  webkit_web_view_evaluate_javascript(window.view, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                      nullptr, nullptr, nullptr);
}

}  // namespace shell

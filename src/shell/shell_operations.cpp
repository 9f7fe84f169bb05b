// The shell operations a page may call as "plugin:" commands once the grant admits them: events
// to other pages, file dialogs, clipboard writes, the opener, and moving or closing its window.
#include <fmt/format.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <optional>

#include "commands/args.hpp"
#include "commands/command_table.hpp"
#include "config/access_grant.hpp"
#include "shell/shell_impl.hpp"

namespace shell {

namespace {

core::Expected<std::string> null_reply() { return std::string("null"); }

// "png" becomes "*.[pP][nN][gG]": GTK 3 compares file patterns with their letter case.
std::string any_case_pattern(std::string_view extension) {
  std::string pattern = "*.";
  for (char c : extension) {
    // The character functions are undefined for negative values, which a plain char holds for
    // bytes of non-ASCII text.
    unsigned char u = static_cast<unsigned char>(c);
    if (std::isalpha(u)) {
      pattern += '[';
      pattern += static_cast<char>(std::tolower(u));
      pattern += static_cast<char>(std::toupper(u));
      pattern += ']';
    } else if (c == '*' || c == '?' || c == '[' || c == ']' || c == '\\') {
      // Escaped so that the pattern takes these characters literally: "a*" becomes "*.[aA]\*" and
      // matches a real star, not any ending.
      pattern += '\\';
      pattern += c;
    } else {
      pattern += c;
    }
  }
  return pattern;
}

struct DialogFilter {
  std::string name;
  std::vector<std::string> extensions;
};

// All or nothing: the first entry that is not an object with a string "name" and a string array
// "extensions" fails the whole list, and the page gets that error instead of a dialog with some
// filters missing.
core::Expected<std::vector<DialogFilter>> decode_filters(const core::Json& value) {
  if (!value.is_array()) return std::unexpected(core::invalid_type(value, "a sequence"));
  std::vector<DialogFilter> filters;
  for (const auto& item : value) {
    auto reader = core::FieldReader::open(item, "struct DialogFilter");
    if (!reader) return std::unexpected(reader.error());
    auto name = reader->required("name", core::decode_string);
    if (!name) return std::unexpected(name.error());
    auto extensions = reader->required("extensions", core::decode_string_array);
    if (!extensions) return std::unexpected(extensions.error());
    filters.push_back(DialogFilter{std::move(*name), std::move(*extensions)});
  }
  return filters;
}

// What a dialog needs to answer once the user is done. It is allocated when the dialog is shown
// and travels as the signal's raw user data until on_dialog_response takes it back.
struct DialogRequest {
  GtkShell::Impl* impl;
  bool multiple = false;
  Reply reply;
};

// Ends the life of both the request and the dialog: the unique_ptr frees the first, the unref at
// the end drops the reference that gtk_file_chooser_native_new returned. It must therefore run
// once per dialog.
void on_dialog_response(GtkNativeDialog* dialog, gint response, gpointer data) {
  std::unique_ptr<DialogRequest> request(static_cast<DialogRequest*>(data));
  // Stays null when the user cancels, so a page sees a cancelled dialog as a null result and not
  // as an error.
  core::Json answer = nullptr;
  if (response == GTK_RESPONSE_ACCEPT) {
    GSList* files = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(dialog));
    std::vector<std::string> paths;
    // Both the list and each name in it belong to the caller: the names are freed as they are
    // copied, the list cells after the loop.
    for (GSList* item = files; item; item = item->next) {
      paths.emplace_back(static_cast<char*>(item->data));
      g_free(item->data);
    }
    g_slist_free(files);
    // The shape follows the request, not the number of files: with `multiple`, one chosen file
    // still comes back as an array of one; without it, as a bare string.
    if (request->multiple) {
      answer = paths;
    } else if (!paths.empty()) {
      answer = paths.front();
    }
  }
  request->reply(core::to_compact(answer));
  g_object_unref(dialog);
}

// Applies as much of the path as exists. For "/home/a/new.txt" with no such file, both dialogs
// start in "/home/a"; the save dialog also proposes "new.txt", while the open dialog selects
// nothing.
void apply_default_path(GtkFileChooser* chooser, const std::optional<std::string>& default_path, bool saving) {
  if (!default_path || default_path->empty()) return;
  std::filesystem::path path(*default_path);
  // Chooses the overloads that do not throw. A path that cannot be examined counts as absent, and
  // the dialog simply opens without that default.
  std::error_code ignored;
  if (std::filesystem::is_directory(path, ignored)) {
    gtk_file_chooser_set_current_folder(chooser, path.c_str());
    return;
  }
  if (path.has_parent_path() && std::filesystem::is_directory(path.parent_path(), ignored)) {
    gtk_file_chooser_set_current_folder(chooser, path.parent_path().c_str());
  }
  if (saving && path.has_filename()) {
    gtk_file_chooser_set_current_name(chooser, path.filename().c_str());
  } else if (std::filesystem::exists(path, ignored)) {
    gtk_file_chooser_select_filename(chooser, path.c_str());
  }
}

void add_filters(GtkFileChooser* chooser, const std::vector<DialogFilter>& filters) {
  for (const auto& filter : filters) {
    // A new filter has a floating reference, which the chooser takes over when it is added, so
    // nothing is unreferenced here.
    GtkFileFilter* gtk_filter = gtk_file_filter_new();
    gtk_file_filter_set_name(gtk_filter, filter.name.c_str());
    for (const auto& extension : filter.extensions) {
      gtk_file_filter_add_pattern(gtk_filter, any_case_pattern(extension).c_str());
    }
    gtk_file_chooser_add_filter(chooser, gtk_filter);
  }
}

// Decodes every argument before it creates the dialog, so an early return with an error has
// nothing to release. Showing the dialog does not wait for the user: this returns at once, and the
// reply comes later from on_dialog_response.
void open_dialog(ShellWindow& window, const commands::Args& args, Reply reply) {
  auto multiple = args.optional("multiple", core::decode_bool);
  if (!multiple) return reply(std::unexpected(multiple.error()));
  auto directory = args.optional("directory", core::decode_bool);
  if (!directory) return reply(std::unexpected(directory.error()));
  auto default_path = args.optional_string("defaultPath");
  if (!default_path) return reply(std::unexpected(default_path.error()));
  auto filters = args.optional("filters", decode_filters);
  if (!filters) return reply(std::unexpected(filters.error()));
  bool folders = directory->value_or(false);
  GtkFileChooserNative* dialog = gtk_file_chooser_native_new(
      folders ? "Choose a folder" : "Open", GTK_WINDOW(window.window),
      folders ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN, nullptr, nullptr);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  gtk_file_chooser_set_select_multiple(chooser, multiple->value_or(false));
  apply_default_path(chooser, *default_path, false);
  if (!folders) add_filters(chooser, filters->value_or(std::vector<DialogFilter>{}));
  auto* request = new DialogRequest{window.shell, multiple->value_or(false), std::move(reply)};
  g_signal_connect(dialog, "response", G_CALLBACK(on_dialog_response), request);
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

// Works like open_dialog, but the answer is a single path or null. No file is written here; the
// page only learns the chosen name.
void save_dialog(ShellWindow& window, const commands::Args& args, Reply reply) {
  auto default_path = args.optional_string("defaultPath");
  if (!default_path) return reply(std::unexpected(default_path.error()));
  auto filters = args.optional("filters", decode_filters);
  if (!filters) return reply(std::unexpected(filters.error()));
  GtkFileChooserNative* dialog =
      gtk_file_chooser_native_new("Save", GTK_WINDOW(window.window), GTK_FILE_CHOOSER_ACTION_SAVE, nullptr, nullptr);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  // Must be asked for, since GTK 3 does not confirm by default that an existing file may be
  // replaced.
  gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
  apply_default_path(chooser, *default_path, true);
  add_filters(chooser, filters->value_or(std::vector<DialogFilter>{}));
  auto* request = new DialogRequest{window.shell, false, std::move(reply)};
  g_signal_connect(dialog, "response", G_CALLBACK(on_dialog_response), request);
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

// `press`: where the button went down, in the page's CSS pixels. The page asks for the move once
// the pointer has left that point; the window manager moves the window by the pointer's way from
// the point it is given, so the window keeps the place under the pointer that was pressed.
void start_dragging(ShellWindow& window, std::optional<core::Point> press) {
  int x = 0, y = 0;
  GdkWindow* gdk = gtk_widget_get_window(window.window);
  // Without a press point, or before the window has a native window, the move starts from where
  // the pointer is now.
  if (press && gdk) {
    gdk_window_get_origin(gdk, &x, &y);
    // The window's origin turns the point into root coordinates. An origin of (200, 100) and a
    // press at (10.6, 5.2) give (211, 105).
    x += static_cast<int>(std::lround(press->x));
    y += static_cast<int>(std::lround(press->y));
  } else {
    GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_display_get_default()));
    if (!pointer) return;
    gdk_device_get_position(pointer, nullptr, &x, &y);
  }
  gtk_window_begin_move_drag(GTK_WINDOW(window.window), 1, x, y, GDK_CURRENT_TIME);
}

void toggle_maximize(ShellWindow& window) {
  GtkWindow* gtk_window = GTK_WINDOW(window.window);
  if (!gtk_window_get_resizable(gtk_window)) return;
  if (gtk_window_is_maximized(gtk_window)) {
    gtk_window_unmaximize(gtk_window);
  } else {
    gtk_window_maximize(gtk_window);
  }
}

}  // namespace

// Each path must call `reply` exactly once, now or, for the dialogs, later; moving it into a
// dialog function is therefore followed by a return. It touches GTK widgets directly and so
// belongs on the main thread.
void GtkShell::Impl::run_shell_operation(ShellWindow& window, std::string_view command, const core::Json& args_json,
                                         Reply reply) {
  // "plugin:dialog|open" has its bar at index 13, giving the module "plugin:dialog" and the
  // operation "open". Without a bar, find returns npos and npos + 1 wraps to 0, so both hold the
  // whole command and it ends as not found.
  std::string_view operation = command.substr(command.find('|') + 1);
  commands::Args args(operation, &args_json);
  std::string module(command.substr(0, command.find('|')));

  if (module == "plugin:event" && (operation == "emit" || operation == "emit_to")) {
    auto event = args.string("event");
    if (!event) return reply(std::unexpected(event.error()));
    if (!core::is_valid_event_name(*event)) {
      return reply(core::fail(
          fmt::format("Event name `{}` may only hold letters, digits, \"-\", \"/\", \":\" and \"_\".", *event)));
    }
    // A missing payload, or arguments that are not an object, is sent as JSON null, so receivers
    // are always handed valid JSON.
    auto payload_it = args_json.is_object() ? args_json.find("payload") : args_json.end();
    std::string payload = core::to_compact(payload_it != args_json.end() ? *payload_it : core::Json(nullptr));
    if (operation == "emit") {
      // Reaches every window in the map, the sender's own included.
      for (auto& [label, target] : windows) deliver_event(*target, *event, payload);
    } else {
      auto target = args.string("target");
      if (!target) return reply(std::unexpected(target.error()));
      // An unknown label is not an error: the window may be closed already, and the sender still
      // gets null.
      if (ShellWindow* receiver = find(*target)) deliver_event(*receiver, *event, payload);
    }
    return reply(null_reply());
  }
  if (module == "plugin:dialog" && operation == "open") return open_dialog(window, args, std::move(reply));
  if (module == "plugin:dialog" && operation == "save") return save_dialog(window, args, std::move(reply));
  if (module == "plugin:clipboard-manager" && operation == "write_text") {
    auto text = args.string("text");
    if (!text) return reply(std::unexpected(text.error()));
    gtk_clipboard_set_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), text->data(), static_cast<int>(text->size()));
    return reply(null_reply());
  }
  if (module == "plugin:clipboard-manager" && operation == "write_image") {
    auto path = args.path("path");
    if (!path) return reply(std::unexpected(path.error()));
    GError* error = nullptr;
    GdkPixbuf* image = gdk_pixbuf_new_from_file(path->c_str(), &error);
    if (!image) return reply(core::fail("Could not read the image " + *path + ": " + take_error(error)));
    gtk_clipboard_set_image(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), image);
    // The clipboard keeps its own reference to the image, so this one is dropped.
    g_object_unref(image);
    return reply(null_reply());
  }
  if (module == "plugin:opener" && operation == "open_url") {
    auto url = args.string("url");
    if (!url) return reply(std::unexpected(url.error()));
    // The grant that admitted the command does not settle the address: each one is checked against
    // the scope before the desktop opens it.
    auto in_scope = config::check_open_url(context.grant, *url);
    if (!in_scope) return reply(std::unexpected(in_scope.error()));
    GError* error = nullptr;
    if (!g_app_info_launch_default_for_uri(url->c_str(), nullptr, &error)) {
      return reply(core::fail("Could not open " + *url + ": " + take_error(error)));
    }
    return reply(null_reply());
  }
  if (module == "plugin:window" && operation == "close") {
    // Answered first: the close may end the window and its page.
    reply(null_reply());
    gtk_window_close(GTK_WINDOW(window.window));
    return;
  }
  if (module == "plugin:window" && operation == "start_dragging") {
    auto x = args.optional("x", core::decode_f64);
    if (!x) return reply(std::unexpected(x.error()));
    auto y = args.optional("y", core::decode_f64);
    if (!y) return reply(std::unexpected(y.error()));
    std::optional<core::Point> press;
    // Needs both coordinates; with only one given, the drag starts from the pointer's present
    // position.
    if (*x && *y) press = core::Point{**x, **y};
    start_dragging(window, press);
    return reply(null_reply());
  }
  if (module == "plugin:window" && operation == "page_drawn") {
    end_cover(window);
    return reply(null_reply());
  }
  if (module == "plugin:window" && operation == "internal_toggle_maximize") {
    toggle_maximize(window);
    return reply(null_reply());
  }
  // Reached by an unknown module or operation alike; the message names the full command as the
  // page sent it.
  reply(core::fail(commands::command_not_found(command)));
}

}  // namespace shell

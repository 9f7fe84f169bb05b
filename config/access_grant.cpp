/*
 * Builds the table of which windows may call which shell operations, then answers two questions
 * against it: may this call run, and may this address be opened. build_access_grant flattens a
 * per-module list into one entry per full command name, and check_call looks a command up under
 * that exact name. check_open_url reads only the opener's scope and knows nothing of the caller,
 * so it cannot replace check_call. Both refuse whatever no entry admits, except that a local
 * page's own commands skip the lookup while check_own_commands is false.
 */
#include "config/access_grant.hpp"

#include <fmt/format.h>

namespace config {

namespace {

// Used both to build the keys and to tell shell operations from the program's own commands, so the
// two cannot drift apart.
constexpr std::string_view kPluginPrefix = "plugin:";

// The operations every window may call, by module. Pages can neither register nor query global
// shortcuts, read or clear the clipboard, open local files through the opener, create, destroy or
// restyle windows, or quit the program.
struct ModuleGrant {
  std::string_view module;
  std::vector<std::string_view> operations;
};

const std::vector<ModuleGrant>& granted_operations() {
  static const std::vector<ModuleGrant> grants = {
      {"app",
       {"bundle_type", "identifier", "name", "register_listener", "remove_listener", "shell_version",
        "supports_multiple_windows", "version"}},
      {"event", {"emit", "emit_to", "listen", "unlisten"}},
      {"image", {"from_bytes", "from_path", "new", "rgba", "size"}},
      {"menu",
       {"append",
        "create_default",
        "get",
        "insert",
        "is_checked",
        "is_enabled",
        "items",
        "new",
        "popup",
        "prepend",
        "remove",
        "remove_at",
        "set_accelerator",
        "set_as_app_menu",
        "set_as_help_menu_for_nsapp",
        "set_as_window_menu",
        "set_as_windows_menu_for_nsapp",
        "set_checked",
        "set_enabled",
        "set_icon",
        "set_text",
        "text"}},
      {"path", {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve", "resolve_directory"}},
      {"resources", {"close"}},
      {"tray",
       {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template", "set_icon_with_as_template", "set_menu",
        "set_show_menu_on_left_click", "set_temp_dir_path", "set_title", "set_tooltip", "set_visible"}},
      {"webview", {"get_all_webviews", "internal_toggle_devtools", "webview_position", "webview_size"}},
      {"window",
       {"activity_name",
        "available_monitors",
        "close",
        "current_monitor",
        "cursor_position",
        "get_all_windows",
        "hide",
        "inner_position",
        "inner_size",
        "internal_toggle_maximize",
        "is_always_on_top",
        "is_closable",
        "is_decorated",
        "is_enabled",
        "is_focused",
        "is_fullscreen",
        "is_maximizable",
        "is_maximized",
        "is_minimizable",
        "is_minimized",
        "is_resizable",
        "is_visible",
        "monitor_from_point",
        "outer_position",
        "outer_size",
        "page_drawn",
        "primary_monitor",
        "scale_factor",
        "scene_identifier",
        "set_focus",
        "set_position",
        "set_size",
        "show",
        "start_dragging",
        "theme",
        "title"}},
      {"dialog", {"message", "open", "save"}},
      {"clipboard-manager", {"write_image", "write_text"}},
      {"opener", {"open_url", "reveal_item_in_dir"}},
  };
  return grants;
}

// The configured windows, then the result cards and share notices made while the program runs.
const std::vector<std::string>& window_patterns() {
  // A label without "*" must match in full; "result-*" admits "result-7" but not "results".
  static const std::vector<std::string> patterns = {"capture", "editor",   "main",     "pin",
                                                    "radial",  "recorder", "result-*", "share-*"};
  return patterns;
}

// The origin must be equal, then one match in either pattern list is enough. An entry with both
// lists empty admits nobody.
bool entry_admits(const GrantEntry& entry, const Caller& caller) {
  if (entry.local_origin != caller.local_origin) return false;
  for (const auto& pattern : entry.window_patterns) {
    if (pattern_matches(pattern, caller.window_label)) return true;
  }
  for (const auto& pattern : entry.webview_patterns) {
    if (pattern_matches(pattern, caller.webview_label)) return true;
  }
  return false;
}

// Looks at the origin alone: the entries' window and web view patterns play no part, so a denial
// holds for every window of that origin.
bool any_origin_matches(const std::vector<GrantEntry>& entries, const Caller& caller) {
  for (const auto& entry : entries) {
    if (entry.local_origin == caller.local_origin) return true;
  }
  return false;
}

// An entry without a string "url" matches nothing; the type is tested first because get_ref throws
// on any other type.
bool scope_entry_matches(const core::Json& entry, std::string_view url) {
  auto it = entry.find("url");
  return it != entry.end() && it->is_string() && pattern_matches(it->get_ref<const std::string&>(), url);
}

}  // namespace

bool pattern_matches(std::string_view pattern, std::string_view text) {
  // Greedy matching with one backtrack point, enough for "*" as the only wildcard.
  std::size_t p = 0, t = 0;
  // star is the last "*" seen, and resume is where the text after its run begins.
  std::size_t star = std::string_view::npos, resume = 0;
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = t;
    } else if (p < pattern.size() && pattern[p] == text[t]) {
      ++p;
      ++t;
    } else if (star != std::string_view::npos) {
      // Mismatch after a "*": let it take one more character and retry. With "a*bc" on "abbc", the
      // first "b" fits but "c" meets the second "b", so matching restarts from there and succeeds.
      p = star + 1;
      t = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  // The text is used up here, so leftover pattern other than "*" means no match.
  return p == pattern.size();
}

AccessGrant build_access_grant() {
  AccessGrant grant;
  for (const auto& module : granted_operations()) {
    // Keys look like "plugin:path|join"; a command spelled any other way finds no entry.
    for (auto operation : module.operations) {
      grant.allowed_commands[fmt::format("{}{}|{}", kPluginPrefix, module.module, operation)].push_back(
          GrantEntry{.local_origin = true, .window_patterns = window_patterns(), .webview_patterns = {}});
    }
  }
  grant.module_scopes["opener"] = ScopeLists{
      .allow = {core::Json{{"url", "mailto:*"}}, core::Json{{"url", "tel:*"}}, core::Json{{"url", "http://*"}},
                core::Json{{"url", "https://*"}}},
      .deny = {},
  };
  return grant;
}

core::Expected<void> check_call(const AccessGrant& grant, std::string_view command, const Caller& caller) {
  auto refused = [&] { return core::fail(fmt::format("Command {} not allowed by ACL", command)); };
  bool plugin = command.starts_with(kPluginPrefix);
  // Own commands from a page of another origin fall through to the lookup, where the built grant
  // has only "plugin:" keys, and so are refused.
  if (!plugin && caller.local_origin && !grant.check_own_commands) return {};
  // Denials come before the allowed entries, so a command listed in both is refused.
  if (auto denied = grant.denied_commands.find(command); denied != grant.denied_commands.end()) {
    if (any_origin_matches(denied->second, caller)) return refused();
  }
  if (auto allowed = grant.allowed_commands.find(command); allowed != grant.allowed_commands.end()) {
    for (const auto& entry : allowed->second) {
      if (entry_admits(entry, caller)) return {};
    }
  }
  return refused();
}

core::Expected<void> check_open_url(const AccessGrant& grant, std::string_view url) {
  auto refused = [&] { return core::fail(fmt::format("Not allowed to open url {}", url)); };
  auto scope = grant.module_scopes.find("opener");
  // A grant with no opener scope opens nothing.
  if (scope == grant.module_scopes.end()) return refused();
  for (const auto& entry : scope->second.deny) {
    if (scope_entry_matches(entry, url)) return refused();
  }
  for (const auto& entry : scope->second.allow) {
    if (scope_entry_matches(entry, url)) return {};
  }
  return refused();
}

}  // namespace config

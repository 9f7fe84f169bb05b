#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.hpp"
#include "core/json.hpp"

namespace config {

// Who may call one shell operation. Every entry of this program is for its own pages.
struct GrantEntry {
  bool local_origin = true;
  std::vector<std::string> window_patterns;
  std::vector<std::string> webview_patterns;
};

// Allowed and denied entries of a module's scope; each entry a JSON object ({"url": "https://*"}).
struct ScopeLists {
  std::vector<core::Json> allow;
  std::vector<core::Json> deny;
};

// Which shell operations ("plugin:" commands) the pages of which windows may call. Built once at
// start and never changed.
struct AccessGrant {
  std::map<std::string, std::vector<GrantEntry>, std::less<>> allowed_commands;
  std::map<std::string, std::vector<GrantEntry>, std::less<>> denied_commands;
  std::map<std::string, ScopeLists, std::less<>> module_scopes;
  // The program's own commands are not looked up for its own pages.
  bool check_own_commands = false;
};

AccessGrant build_access_grant();

// The calling page: its window's and web view's labels and whether it is one of our own pages,
// shown in the main frame of our page origin.
struct Caller {
  std::string_view window_label;
  std::string_view webview_label;
  bool local_origin = false;
};

// Admits or refuses one call; the refusal is "Command NAME not allowed by ACL".
core::Expected<void> check_call(const AccessGrant& grant, std::string_view command, const Caller& caller);

// The opener's address scope, asked after open_url itself is admitted; the refusal is
// "Not allowed to open url ADDRESS".
core::Expected<void> check_open_url(const AccessGrant& grant, std::string_view url);

// A whole-label match in which "*" stands for any run of characters, none included.
bool pattern_matches(std::string_view pattern, std::string_view text);

}  // namespace config

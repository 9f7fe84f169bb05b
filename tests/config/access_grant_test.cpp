/*
 * Checks the access rules that decide which window may call which command. The tests share one
 * built grant and pass it to check_call() with a caller described by label and origin, to
 * check_open_url() for addresses, and finally try the label patterns on their own.
 */
#include "config/access_grant.hpp"

#include <gtest/gtest.h>

namespace {

// Built on first use and shared by the tests; const, so a test that needs other rules must change
// a copy.
const config::AccessGrant& grant() {
  static const config::AccessGrant built = config::build_access_grant();
  return built;
}

config::Caller local(std::string_view label) {
  return {.window_label = label, .webview_label = label, .local_origin = true};
}

// Differs from local() in the origin alone, so a different answer can come only from that.
config::Caller remote(std::string_view label) {
  return {.window_label = label, .webview_label = label, .local_origin = false};
}

std::string refusal(std::string_view command) { return "Command " + std::string(command) + " not allowed by ACL"; }

TEST(AccessGrant, GrantsTheSameOperationsToEveryWindow) {
  // An exact count, so granting or withdrawing a command has to be matched here.
  EXPECT_EQ(grant().allowed_commands.size(), 107u);
  EXPECT_TRUE(grant().denied_commands.empty());
  for (const auto& [name, entries] : grant().allowed_commands) {
    EXPECT_TRUE(name.starts_with("plugin:")) << name;
    for (const auto& entry : entries) {
      // Vector comparison is ordered: the patterns must be the same and in this order.
      EXPECT_EQ(entry.window_patterns, (std::vector<std::string>{"capture", "editor", "main", "pin", "radial",
                                                                 "recorder", "result-*", "share-*"}));
    }
  }
}

struct Decision {
  const char* command;
  const char* label;
  bool admitted;
};

TEST(AccessGrant, AdmitsOrRefusesByLabelAndCommand) {
  // "result-" is admitted because the star in "result-*" also matches nothing, while "result" and
  // "results" lack the hyphen. Commands are compared exactly, so the trailing space in
  // "plugin:window|set_size " is enough to refuse it.
  const Decision cases[] = {
      {"plugin:event|emit_to", "main", true},
      {"plugin:dialog|open", "main", true},
      {"plugin:dialog|message", "editor", true},
      {"plugin:window|set_size", "recorder", true},
      {"plugin:window|page_drawn", "capture", true},
      {"plugin:window|set_size", "share-4f2a", true},
      {"plugin:window|close", "result-", true},
      {"plugin:window|close", "result-0123456789abcdef0123456789abcdef", true},
      {"plugin:clipboard-manager|write_image", "pin", true},
      {"plugin:opener|open_url", "main", true},
      // Labels outside the patterns, or differing only in letter case.
      {"plugin:window|close", "result", false},
      {"plugin:window|close", "results", false},
      {"plugin:window|close", "Main", false},
      {"plugin:window|close", "share", false},
      {"plugin:window|close", "settings", false},
      // Operations no window has.
      {"plugin:global-shortcut|register", "main", false},
      {"plugin:clipboard-manager|read_text", "editor", false},
      {"plugin:opener|open_path", "main", false},
      {"plugin:app|exit", "main", false},
      {"plugin:window|create", "main", false},
      {"plugin:webview|set_webview_size", "radial", false},
      {"plugin:window|set_size ", "main", false},
      {"plugin:", "main", false},
  };
  for (const auto& row : cases) {
    auto decision = config::check_call(grant(), row.command, local(row.label));
    EXPECT_EQ(decision.has_value(), row.admitted) << row.command << " from " << row.label;
    // A wrongly admitted call has already been recorded above and has no error to read, hence the
    // second condition.
    if (!row.admitted && !decision) {
      EXPECT_EQ(decision.error().message, refusal(row.command));
    }
  }
}

TEST(AccessGrant, OwnCommandsPassForOwnPagesOnly) {
  // Unknown labels still reach the program's own commands; the dispatcher decides what exists.
  EXPECT_TRUE(config::check_call(grant(), "recording_capabilities", local("main")));
  EXPECT_TRUE(config::check_call(grant(), "recording_capabilities", local("unlisted")));
  EXPECT_TRUE(config::check_call(grant(), "no_such_command", local("main")));

  // "main" may use all three from a local page, so it is the remote origin that refuses them, with
  // the same message as for a command that was not granted.
  for (const char* command : {"recording_capabilities", "plugin:event|emit_to", "plugin:window|close"}) {
    auto decision = config::check_call(grant(), command, remote("main"));
    ASSERT_FALSE(decision) << command;
    EXPECT_EQ(decision.error().message, refusal(command));
  }
}

TEST(AccessGrant, ADeniedEntryWinsOverAnAllowedOne) {
  auto denying = grant();
  // The entry names no window patterns, yet it applies to "main". It denies this one command;
  // "plugin:dialog|save" stays allowed.
  denying.denied_commands["plugin:dialog|open"].push_back(config::GrantEntry{.local_origin = true});
  EXPECT_FALSE(config::check_call(denying, "plugin:dialog|open", local("main")));
  EXPECT_TRUE(config::check_call(denying, "plugin:dialog|save", local("main")));
}

TEST(AccessGrant, OpenerScopeAdmitsWebMailAndTelephoneOnly) {
  for (const char* url : {"https://example.com/help", "http://localhost:8080/", "mailto:someone@example.com",
                          "tel:+441234567", "https://"}) {
    EXPECT_TRUE(config::check_open_url(grant(), url)) << url;
  }
  for (const char* url : {"file:///etc/passwd", "ftp://example.com/", "javascript:alert(1)", "HTTPS://example.com",
                          " https://example.com", "kelto://localhost/index.html", ""}) {
    auto decision = config::check_open_url(grant(), url);
    ASSERT_FALSE(decision) << url;
    EXPECT_EQ(decision.error().message, "Not allowed to open url " + std::string(url));
  }
}

TEST(LabelPattern, MatchesTheWholeLabel) {
  EXPECT_TRUE(config::pattern_matches("result-*", "result-"));
  EXPECT_TRUE(config::pattern_matches("result-*", "result-x-y"));
  EXPECT_TRUE(config::pattern_matches("*", ""));
  // Each star takes any run of characters, even an empty one. Here the first can take "X" and the
  // second "Yb", so that the final "c" meets the end of the label. With "aXbYbcd" a "d" is left
  // over and the match fails.
  EXPECT_TRUE(config::pattern_matches("a*b*c", "aXbYbc"));
  EXPECT_FALSE(config::pattern_matches("a*b*c", "aXbYbcd"));
  EXPECT_FALSE(config::pattern_matches("main", "main2"));
  EXPECT_FALSE(config::pattern_matches("main", "mai"));
  EXPECT_FALSE(config::pattern_matches("share-*", "Share-1"));
}

}  // namespace

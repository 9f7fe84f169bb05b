/*
 * Holds the interface language of the running process and falls back to the locale environment
 * while none was set. The value sits behind a mutex, so it can be read and switched from different
 * threads.
 */
#include "settings/ui_language.hpp"

#include <cstdlib>
#include <mutex>

#include "core/utf8_text.hpp"

namespace settings {
namespace {

struct LanguageValue {
  std::mutex mutex;
  std::optional<std::string> code;
};

// Built on first use, which C++ makes thread-safe for a local static.
LanguageValue& language_value() {
  static LanguageValue value;
  return value;
}

}  // namespace

std::optional<std::string> parse_language(std::optional<std::string_view> text) {
  if (!text) return std::nullopt;
  std::string code(core::trim_white_space(*text));
  for (char& c : code) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  if (code == "zh" || code == "en") return code;
  return std::nullopt;
}

// Stores the code unchecked; set_language passes it through parse_language first.
void set_ui_language(std::string code) {
  LanguageValue& value = language_value();
  std::lock_guard lock(value.mutex);
  value.code = std::move(code);
}

std::string ui_language() {
  LanguageValue& value = language_value();
  {
    std::lock_guard lock(value.mutex);
    if (value.code) return *value.code;
  }
  return system_ui_language();
}

std::string system_ui_language() {
  // The first non-empty variable decides alone: LC_ALL=C with LANG=zh_CN.UTF-8 gives "en".
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG", "LANGUAGE"}) {
    const char* locale = std::getenv(name);
    if (!locale || !*locale) continue;
    std::string_view text(locale);
    return text.size() >= 2 && (text[0] == 'z' || text[0] == 'Z') && (text[1] == 'h' || text[1] == 'H') ? "zh" : "en";
  }
  return "en";
}

}  // namespace settings

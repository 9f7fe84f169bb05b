#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace settings {

// "zh" or "en" for a text that is one of them once trimmed and lower-cased (ASCII), else none.
std::optional<std::string> parse_language(std::optional<std::string_view> text);

// The process-wide UI language that the tray menu is written in.
void set_ui_language(std::string code);

// The value set last, or the system's language while none is set.
std::string ui_language();

// From the locale variables LC_ALL, LC_MESSAGES, LANG, then LANGUAGE (the first that is set and
// not empty): "zh" for a Chinese locale, "en" for anything else.
std::string system_ui_language();

}  // namespace settings

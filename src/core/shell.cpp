/*
 * Checks event names before anything is handed to the shell, and words the error for an unknown
 * window label.
 */
#include "core/shell.hpp"

#include <fmt/format.h>

namespace core {

std::string window_not_found(std::string_view label) { return fmt::format("No window is labelled \"{}\".", label); }

bool is_valid_event_name(std::string_view name) {
  if (name.empty()) return false;
  for (char c : name) {
    // Plain ranges keep the locale out of it; the bytes of a non-ASCII letter match none and are
    // refused.
    bool ascii_alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (!ascii_alnum && c != '-' && c != '/' && c != ':' && c != '_') return false;
  }
  return true;
}

Expected<void> emit(Shell& shell, std::string_view event, const Json& payload) {
  if (!is_valid_event_name(event)) {
    return fail(fmt::format("Event name `{}` may only hold letters, digits, \"-\", \"/\", \":\" and \"_\".", event));
  }
  shell.emit(event, to_compact(payload));
  return {};
}

}  // namespace core

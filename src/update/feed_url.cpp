/*
 * Picks the feed address on each call: a usable KELTO_UPDATE_URL from the environment wins over
 * the one compiled into the build.
 */
#include "update/feed_url.hpp"

#include <cstdlib>

#include "core/utf8_text.hpp"

namespace update {

std::string default_update_feed_url() { return KELTO_DEFAULT_UPDATE_FEED_URL; }

std::string update_feed_url() {
  if (const char* value = std::getenv("KELTO_UPDATE_URL"); value && core::is_valid_utf8(value)) {
    std::string_view trimmed = core::trim_white_space(value);
    if (!trimmed.empty()) return std::string(trimmed);
  }
  return default_update_feed_url();
}

}  // namespace update

#pragma once

#include <string>

namespace update {

// The update feed address in effect: $KELTO_UPDATE_URL trimmed when it is set, valid UTF-8 and
// not blank, else the address this build was made with. Read afresh on every call.
std::string update_feed_url();

// The address this build was made with (the KELTO_UPDATE_FEED_URL build setting).
std::string default_update_feed_url();

}  // namespace update

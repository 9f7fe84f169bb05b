/*
 * Hands out the release key compiled into the build.
 */
#include "update/signature.hpp"

namespace update {

std::string_view release_key() { return KELTO_RELEASE_KEY; }

}  // namespace update

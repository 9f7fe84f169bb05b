/*
 * Gathers the fixed configuration, identity and access grant around the page files its caller
 * supplies.
 */
#include "config/app_context.hpp"

namespace config {

AppContext build_app_context(PageTable page_files) {
  return AppContext{
      .configuration = app_configuration(),
      .identity = app_identity(),
      .page_files = std::move(page_files),
      .grant = build_access_grant(),
  };
}

}  // namespace config

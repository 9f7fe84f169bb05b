#pragma once

#include "config/access_grant.hpp"
#include "config/app_config.hpp"
#include "config/page_files.hpp"

namespace config {

// Everything the shell is built from: the configuration, the page files and the grant.
struct AppContext {
  AppConfiguration configuration;
  AppIdentity identity;
  PageTable page_files;
  AccessGrant grant;
};

AppContext build_app_context(PageTable page_files);

}  // namespace config

#pragma once

#include <string>
#include <vector>

#include "core/shell.hpp"

namespace config {

struct Version {
  unsigned major = 0;
  unsigned minor = 0;
  unsigned patch = 0;

  friend bool operator==(const Version&, const Version&) = default;
};

// "1.2.3" exactly: three decimal numbers without signs, spaces or leading zeros.
core::Expected<Version> parse_version(std::string_view text);

// The package identity; its version is the running program's.
struct AppIdentity {
  std::string name;
  Version version;
  std::string authors;
  std::string description;
  std::string short_name;
};

// The local-file scheme through which a page loads files by path.
struct LocalFileScheme {
  bool enabled = false;
  // Glob patterns of the paths it serves; "**" is every path.
  std::vector<std::string> scope;
};

// The fixed configuration compiled into the program; nothing of it is read from disk.
struct AppConfiguration {
  std::string product_name;
  std::string version;
  std::string identifier;
  std::vector<core::WindowSpec> window_set;
  LocalFileScheme local_file_scheme;
};

AppConfiguration app_configuration();
AppIdentity app_identity();

}  // namespace config

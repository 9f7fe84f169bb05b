#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/error.hpp"
#include "settings/launch_at_login.hpp"

namespace settings {

// Launch at login through the XDG autostart folder: $XDG_CONFIG_HOME/autostart/Kelto.desktop.
class AutostartEntry : public LaunchAtLogin {
 public:
  // `program` is the executable the entry starts; none means the running one.
  explicit AutostartEntry(std::optional<std::filesystem::path> program = std::nullopt);

  bool registered() const override;
  core::Expected<void> set(bool enabled) override;

 private:
  std::optional<std::filesystem::path> m_program;
};

// ${XDG_CONFIG_HOME:-~/.config}/autostart/Kelto.desktop
core::Expected<std::filesystem::path> autostart_entry_path();

// One argument of an Exec line, quoted by the Desktop Entry rules and escaped for the file:
// inside double quotes `"`, `` ` ``, `$` and `\` get a backslash, `%` is doubled, then every
// backslash is doubled again for the string escapes of the key file. Control characters and
// invalid UTF-8 cannot be written and are refused.
core::Expected<std::string> quote_exec_argument(std::string_view argument);

// The whole desktop entry that starts `program`.
core::Expected<std::string> desktop_entry_text(const std::filesystem::path& program);

}  // namespace settings

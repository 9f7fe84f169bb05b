#pragma once

#include <string>

#include "core/error.hpp"
#include "core/json.hpp"
#include "settings/app_settings.hpp"
#include "settings/launch_at_login.hpp"

namespace settings {

// The settings as the page sees them: every folder made concrete, the live launch-at-login state
// and the update feed address.
struct AppSettingsView {
  FileOutputMode file_output_mode = FileOutputMode::alongside;
  std::string file_output_dir;
  std::string screenshot_dir;
  std::string recording_dir;
  bool auto_reveal = true;
  bool drag_enabled = true;
  bool share_enabled = true;
  bool autostart = false;
  std::string language;
  bool update_check_enabled = true;
  std::string update_feed_url;
  WedgeOrders wedge_orders;
  bool setup_reviewed = false;
  std::string default_file_output_dir;
  std::string default_screenshot_dir;
  std::string default_recording_dir;
};

core::Json to_json(const AppSettingsView& view);

// Creates the screenshot and recording folders (and the files folder in mode "custom").
core::Expected<AppSettingsView> settings_view(const LaunchAtLogin& launch);

}  // namespace settings

/*
 * Defines the reply sent to the settings page and the function that fills it. AppSettingsView is a
 * plain snapshot: settings_view sets its members once, and fields() gives the JSON name of each
 * one for core::to_json. Changing a setting does not update an existing view, so the commands
 * build a new one.
 */
#pragma once

#include <string>

#include "core/error.hpp"
#include "core/fields.hpp"
#include "core/json.hpp"
#include "settings/app_settings.hpp"
#include "settings/launch_at_login.hpp"

namespace settings {

// The settings as the page sees them: every folder made concrete, the live launch-at-login state
// and the update feed address.
struct AppSettingsView {
  FileOutputMode file_output_mode = FileOutputMode::alongside;
  // Filled in whatever the mode: outside custom mode it holds the default files folder, so read it
  // together with file_output_mode.
  std::string file_output_dir;
  std::string screenshot_dir;
  std::string recording_dir;
  bool auto_reveal = true;
  bool drag_enabled = true;
  bool share_enabled = true;
  // Whether the login entry is in place now, not the saved flag.
  bool autostart = false;
  std::string language;
  bool update_check_enabled = true;
  std::string update_feed_url;
  WedgeOrders wedge_orders;
  bool setup_reviewed = false;
  // The defaults stay filled in when a custom folder is set, and are named without being created.
  std::string default_file_output_dir;
  std::string default_screenshot_dir;
  std::string default_recording_dir;

  // A new member must be listed here as well, or it will be missing from the reply.
  static constexpr auto fields() {
    using V = AppSettingsView;
    return std::tuple{core::field("fileOutputMode", &V::file_output_mode),
                      core::field("fileOutputDir", &V::file_output_dir),
                      core::field("screenshotDir", &V::screenshot_dir),
                      core::field("recordingDir", &V::recording_dir),
                      core::field("autoReveal", &V::auto_reveal),
                      core::field("dragEnabled", &V::drag_enabled),
                      core::field("shareEnabled", &V::share_enabled),
                      core::field("autostart", &V::autostart),
                      core::field("language", &V::language),
                      core::field("updateCheckEnabled", &V::update_check_enabled),
                      core::field("updateFeedUrl", &V::update_feed_url),
                      core::field("wedgeOrders", &V::wedge_orders),
                      core::field("setupReviewed", &V::setup_reviewed),
                      core::field("defaultFileOutputDir", &V::default_file_output_dir),
                      core::field("defaultScreenshotDir", &V::default_screenshot_dir),
                      core::field("defaultRecordingDir", &V::default_recording_dir)};
  }
};

// Creates the screenshot and recording folders (and the files folder in mode "custom").
core::Expected<AppSettingsView> settings_view(const LaunchAtLogin& launch, std::string_view update_feed_url);

}  // namespace settings

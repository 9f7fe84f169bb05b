/*
 * Builds the page's view from the stored settings, the folders they resolve to, the live login
 * entry and the feed address passed in. Any folder that cannot be resolved fails the whole view,
 * so a partly filled one is never returned.
 */
#include "settings/settings_view.hpp"

#include "settings/output_folders.hpp"
#include "settings/settings_file.hpp"

namespace settings {

core::Expected<AppSettingsView> settings_view(const LaunchAtLogin& launch, std::string_view update_feed_url) {
  AppSettings stored = load_settings();
  // Outside custom mode the folder is only named; resolve_output_dir would create it.
  auto files = stored.file_output_mode == FileOutputMode::custom ? resolve_output_dir("files", stored.file_output_dir)
                                                                 : default_output_dir("files");
  if (!files) return std::unexpected(files.error());
  // The settings are loaded again here and for the recordings, so a change saved meanwhile can
  // show in these folders but not in the fields taken from `stored`.
  auto screenshots = resolve_output_dir("screenshot", load_settings().screenshot_dir);
  if (!screenshots) return std::unexpected(screenshots.error());
  auto recordings = resolve_output_dir("recording", load_settings().recording_dir);
  if (!recordings) return std::unexpected(recordings.error());

  AppSettingsView view;
  view.file_output_mode = stored.file_output_mode;
  view.file_output_dir = files->string();
  view.screenshot_dir = screenshots->string();
  view.recording_dir = recordings->string();
  view.auto_reveal = stored.auto_reveal;
  view.drag_enabled = stored.drag_enabled;
  view.share_enabled = stored.share_enabled;
  // Asked from the desktop, so it can differ from the stored autostart flag.
  view.autostart = launch.registered();
  view.language = stored.language;
  view.update_check_enabled = stored.update_check_enabled;
  view.update_feed_url = std::string(update_feed_url);
  view.wedge_orders = stored.wedge_orders;
  view.setup_reviewed = stored.setup_reviewed;

  // Each kind is paired with the member that receives its default folder; none of these folders is
  // created.
  for (auto [kind, member] : {std::pair{"files", &AppSettingsView::default_file_output_dir},
                              std::pair{"screenshot", &AppSettingsView::default_screenshot_dir},
                              std::pair{"recording", &AppSettingsView::default_recording_dir}}) {
    auto folder = default_output_dir(kind);
    if (!folder) return std::unexpected(folder.error());
    view.*member = folder->string();
  }
  return view;
}

}  // namespace settings

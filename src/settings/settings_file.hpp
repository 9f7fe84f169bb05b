#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "core/error.hpp"
#include "settings/app_settings.hpp"

namespace settings {

// ${XDG_CONFIG_HOME:-~/.config}/app.vam.kelto/settings.json; creates nothing.
core::Expected<std::filesystem::path> settings_path();

// The stored settings, read afresh; any failure gives the defaults. Waits for no lock (it only
// removes a killed save's temporary file when the folder lock is free).
AppSettings load_settings();

// Replaces settings.json as a whole. Only the setters call it, under the settings lock.
core::Expected<void> save_settings(const AppSettings& settings);

// The pattern of every setter: under the process-wide settings lock and the configuration
// folder's lock (core::ConfigFolderLock), load, change, save. When
// `change` fails nothing is saved and its error is the result. A settings.json that cannot be read
// is kept as settings.json.bad before it is first overwritten.
core::Expected<void> update_settings(const std::function<core::Expected<void>(AppSettings&)>& change);

core::Expected<void> store_language(std::string language);
core::Expected<void> store_auto_reveal(bool enabled);
core::Expected<void> store_drag_enabled(bool enabled);
core::Expected<void> store_share_enabled(bool enabled);
core::Expected<void> store_setup_reviewed(bool reviewed);
core::Expected<void> store_file_output_mode(FileOutputMode mode);
core::Expected<void> store_update_check_enabled(bool enabled);

// Whole UTC days since 1970-01-01.
std::int64_t utc_day_number(std::chrono::system_clock::time_point now = std::chrono::system_clock::now());

// Whether the background update check is due: at least interval / 86400 days (at least one) have
// passed since the recorded day.
bool update_check_due(std::uint64_t interval_seconds);
bool update_check_due(std::uint64_t interval_seconds, std::int64_t today);

// Records today as the day of the last update check; a failed save is dropped.
void record_update_check_day();

}  // namespace settings

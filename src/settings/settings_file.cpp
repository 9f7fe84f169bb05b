#include "settings/settings_file.hpp"

#include <cerrno>
#include <cstdio>
#include <limits>
#include <mutex>
#include <system_error>

#include "core/config_lock.hpp"
#include "core/file_io.hpp"
#include "core/file_write.hpp"
#include "core/folders.hpp"
#include "core/uuid.hpp"

namespace settings {
namespace {

// Far beyond any real settings file; a larger one is unreadable.
constexpr std::size_t kMaxSettingsBytes = 4 << 20;

// Guards only the load, change and save of a setter, so that two changes never lose each other;
// the folder lock does the same between processes.
std::mutex& settings_lock() {
  static std::mutex lock;
  return lock;
}

struct LoadedSettings {
  AppSettings settings;
  // The file exists but could not be read or parsed: it is kept aside before the next save.
  bool unreadable = false;
};

LoadedSettings read_settings(const std::filesystem::path& path) {
  auto text = core::read_file(path, kMaxSettingsBytes);
  if (!text) {
    std::error_code ignored;
    bool exists = std::filesystem::symlink_status(path, ignored).type() != std::filesystem::file_type::not_found;
    return {AppSettings{}, exists};
  }
  auto parsed = parse_settings(*text);
  if (!parsed) return {AppSettings{}, true};
  return {std::move(*parsed), false};
}

core::Expected<void> keep_unreadable_file(const std::filesystem::path& path) {
  std::filesystem::path kept = path;
  kept += ".bad";
  if (::rename(path.c_str(), kept.c_str()) != 0 && errno != ENOENT) {
    return core::os_error("Could not keep the unreadable settings.json as settings.json.bad: ", errno);
  }
  return {};
}

template <class T>
core::Expected<void> store_member(T AppSettings::*member, T value) {
  return update_settings([&](AppSettings& settings) -> core::Expected<void> {
    settings.*member = std::move(value);
    return {};
  });
}

}  // namespace

core::Expected<std::filesystem::path> settings_path() {
  auto folder = core::app_config_dir();
  if (!folder) return folder;
  return *folder / "settings.json";
}

AppSettings load_settings() {
  auto path = settings_path();
  if (!path) return AppSettings{};
  // Only for the clean-up of a killed save's temporary file: a read needs no lock, since a save
  // replaces the file as a whole.
  (void)core::ConfigFolderLock::try_acquire();
  return read_settings(*path).settings;
}

core::Expected<void> save_settings(const AppSettings& settings) {
  auto path = settings_path();
  if (!path) return std::unexpected(path.error());
  std::error_code error;
  std::filesystem::create_directories(path->parent_path(), error);
  if (error) return core::fail(core::os_error_text(error.value()));
  std::filesystem::path temp = path->parent_path() / ("settings." + core::uuid_v4() + ".tmp");
  auto replaced = core::replace_file_through(*path, temp, settings_text(settings));
  if (!replaced) {
    if (replaced.error().moving) return core::fail("Could not replace settings.json: " + replaced.error().text);
    return core::fail(std::move(replaced.error().text));
  }
  return {};
}

core::Expected<void> update_settings(const std::function<core::Expected<void>(AppSettings&)>& change) {
  std::lock_guard lock(settings_lock());
  // Another process on the same folder changes the file between our load and save no more.
  auto folder_lock = core::ConfigFolderLock::acquire();
  if (!folder_lock) return std::unexpected(folder_lock.error());
  auto path = settings_path();
  LoadedSettings loaded = path ? read_settings(*path) : LoadedSettings{};
  if (auto changed = change(loaded.settings); !changed) return changed;
  if (loaded.unreadable) {
    if (auto kept = keep_unreadable_file(*path); !kept) return kept;
  }
  return save_settings(loaded.settings);
}

core::Expected<void> store_language(std::string language) {
  return store_member(&AppSettings::language, std::move(language));
}
core::Expected<void> store_auto_reveal(bool enabled) { return store_member(&AppSettings::auto_reveal, enabled); }
core::Expected<void> store_drag_enabled(bool enabled) { return store_member(&AppSettings::drag_enabled, enabled); }
core::Expected<void> store_share_enabled(bool enabled) { return store_member(&AppSettings::share_enabled, enabled); }
core::Expected<void> store_setup_reviewed(bool reviewed) {
  return store_member(&AppSettings::setup_reviewed, reviewed);
}
core::Expected<void> store_file_output_mode(FileOutputMode mode) {
  return store_member(&AppSettings::file_output_mode, mode);
}
core::Expected<void> store_update_check_enabled(bool enabled) {
  return store_member(&AppSettings::update_check_enabled, enabled);
}

std::int64_t utc_day_number(std::chrono::system_clock::time_point now) {
  auto seconds = std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count();
  return static_cast<std::int64_t>(seconds) / 86400;
}

bool update_check_due(std::uint64_t interval_seconds, std::int64_t today) {
  std::int64_t last = load_settings().last_update_check_day;
  std::int64_t elapsed = 0;
  if (__builtin_sub_overflow(today, last, &elapsed)) {
    elapsed = last < 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
  }
  auto threshold = static_cast<std::int64_t>(interval_seconds / 86400);
  if (threshold == 0) threshold = 1;
  return elapsed >= threshold;
}

bool update_check_due(std::uint64_t interval_seconds) { return update_check_due(interval_seconds, utc_day_number()); }

void record_update_check_day() { (void)store_member(&AppSettings::last_update_check_day, utc_day_number()); }

}  // namespace settings

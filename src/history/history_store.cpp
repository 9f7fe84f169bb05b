/*
 * Keeps the list of recent results in step with history.json and tells the page of changes. A
 * change takes the process's mutex and then the folder lock, reloads the file through loaded,
 * edits a copy, saves it and publishes it; a plain read stops after the load. normalize_history
 * shapes the list after a load, an import and a recording, while the result of an edit passed to
 * change is stored as it is. m_loaded and m_file_unreadable decide whether a file that could not
 * be read is set aside before a save replaces it.
 */
#include "history/history_store.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <system_error>

#include "core/config_lock.hpp"
#include "core/file_io.hpp"
#include "core/file_kinds.hpp"
#include "core/file_write.hpp"
#include "core/folders.hpp"
#include "core/log.hpp"
#include "core/time_stamp.hpp"
#include "core/utf8_text.hpp"

namespace history {
namespace {

constexpr std::size_t kMaxEntries = 300;
constexpr std::size_t kMaxHistoryBytes = 64 << 20;

// The path's metadata can be read, following links; a text with a NUL byte names nothing.
bool path_exists(const std::string& path) {
  struct stat info {};
  return path.find('\0') == std::string::npos && ::stat(path.c_str(), &info) == 0;
}

}  // namespace

core::Expected<std::filesystem::path> history_path() {
  auto folder = core::app_config_dir();
  if (!folder) return folder;
  return *folder / "history.json";
}

std::vector<HistoryEntry> normalize_history(std::vector<HistoryEntry> entries) {
  // A pinned entry stays even when its path no longer exists.
  std::erase_if(entries, [](const HistoryEntry& entry) { return !entry.pinned && !path_exists(entry.path); });
  std::stable_sort(entries.begin(), entries.end(), [](const HistoryEntry& a, const HistoryEntry& b) {
    if (a.pinned != b.pinned) return a.pinned;
    return a.at > b.at;
  });
  auto pinned = static_cast<std::size_t>(
      std::count_if(entries.begin(), entries.end(), [](const HistoryEntry& e) { return e.pinned; }));
  // Pinned entries sort first, so cutting the tail drops the oldest unpinned ones. With 320
  // entries, 10 of them pinned, keep is 300 and 290 unpinned ones stay; with 305 pinned, keep is
  // 305 and no unpinned one stays.
  std::size_t keep = std::max(kMaxEntries, pinned);
  if (entries.size() > keep) entries.resize(keep);
  return entries;
}

std::vector<HistoryEntry> merge_imported_history(std::vector<HistoryEntry> current,
                                                 const std::vector<HistoryEntry>& imported) {
  for (const HistoryEntry& entry : imported) {
    if (core::is_blank(entry.path)) continue;
    auto same_path = [&](const HistoryEntry& listed) { return listed.path == entry.path; };
    // current grows in this loop, so a path that occurs twice in the import is added once, with
    // the values of its first entry.
    if (std::any_of(current.begin(), current.end(), same_path)) continue;
    current.push_back(HistoryEntry{entry.path, std::string(core::file_kind(entry.path)), entry.at, entry.pinned});
  }
  return normalize_history(std::move(current));
}

core::Expected<void> save_history(const std::vector<HistoryEntry>& entries) {
  auto path = history_path();
  if (!path) return std::unexpected(path.error());
  std::error_code error;
  std::filesystem::create_directories(path->parent_path(), error);
  if (error) return core::fail(core::os_error_text(error.value()));
  return core::replace_file_atomically(*path, history_text(entries));
}

// The caller must hold m_mutex, since the returned reference is to m_entries itself; the callers
// copy the list before they change it.
std::vector<HistoryEntry>& HistoryState::loaded() {
  // Read afresh every time, under the folder lock: another process may have changed the file. A
  // file that cannot be read leaves the list as this process last knew it; only before the first
  // good read is it kept aside as unreadable.
  auto path = history_path();
  if (!path) return m_entries;
  auto text = core::read_file(*path, kMaxHistoryBytes);
  if (!text) {
    std::error_code ignored;
    // symlink_status does not follow a link, so a dangling link counts as a file that could not be
    // read, not as a missing one.
    bool missing = std::filesystem::symlink_status(*path, ignored).type() == std::filesystem::file_type::not_found;
    if (!m_loaded) m_file_unreadable = !missing;
    // No file yet is an empty list read well.
    if (missing) m_loaded = true;
    return m_entries;
  }
  auto parsed = parse_history(*text);
  if (!parsed) {
    if (!m_loaded) m_file_unreadable = true;
    return m_entries;
  }
  m_entries = normalize_history(std::move(*parsed));
  m_loaded = true;
  m_file_unreadable = false;
  return m_entries;
}

core::Expected<void> HistoryState::save(const std::vector<HistoryEntry>& entries) {
  if (m_file_unreadable) {
    auto path = history_path();
    if (!path) return std::unexpected(path.error());
    std::filesystem::path kept = *path;
    kept += ".bad";
    // ENOENT means the file went away in the meantime, so there is nothing to keep. Any other
    // failure ends the save here, which leaves the unreadable file in place.
    if (::rename(path->c_str(), kept.c_str()) != 0 && errno != ENOENT) {
      return core::os_error("Could not keep the unreadable history.json as history.json.bad: ", errno);
    }
    m_file_unreadable = false;
  }
  return save_history(entries);
}

void HistoryState::publish(core::Shell& shell, std::vector<HistoryEntry> entries) {
  m_entries = std::move(entries);
  (void)core::emit(shell, "history://changed", core::to_json(m_entries));
}

std::vector<HistoryEntry> HistoryState::entries() {
  std::lock_guard lock(m_mutex);
  auto folder_lock = core::ConfigFolderLock::acquire();  // without it (no folder), as before
  return loaded();
}

void HistoryState::record(core::Shell& shell, const std::vector<std::string>& paths) {
  if (paths.empty()) return;
  std::lock_guard lock(m_mutex);
  auto folder_lock = core::ConfigFolderLock::acquire();  // without it (no folder), as before
  std::vector<HistoryEntry> entries = loaded();
  for (const std::string& path : paths) {
    if (core::is_blank(path) || !path_exists(path)) continue;
    // The old entry of this path goes first, so the path is listed once; a pin it had goes with
    // it.
    std::erase_if(entries, [&](const HistoryEntry& entry) { return entry.path == path; });
    entries.push_back(HistoryEntry{path, std::string(core::file_kind(path)), core::unix_millis(), false});
  }
  entries = normalize_history(std::move(entries));
  if (auto saved = save(entries); !saved) {
    core::log("Could not save the capture history: {}", saved.error().message);
  }
  publish(shell, std::move(entries));
}

core::Expected<std::vector<HistoryEntry>> HistoryState::change(core::Shell& shell, const Edit& edit) {
  std::lock_guard lock(m_mutex);
  auto folder_lock = core::ConfigFolderLock::acquire();  // without it (no folder), as before
  // The edit receives a copy, so m_entries is unchanged if the save fails. It runs with m_mutex
  // held and must not call back into this object, because a std::mutex cannot be taken twice by
  // one thread.
  std::vector<HistoryEntry> entries = edit(loaded());
  if (auto saved = save(entries); !saved) return std::unexpected(saved.error());
  publish(shell, entries);
  return entries;
}

void record_file_result(HistoryState& history, core::Shell& shell, const core::FileActionOutcome& outcome) {
  history.record(shell, outcome.outputs);
  (void)core::emit(shell, "app://file-result", core::to_json(outcome));
}

}  // namespace history

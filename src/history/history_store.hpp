#pragma once

#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "core/error.hpp"
#include "core/records.hpp"
#include "core/shell.hpp"
#include "history/history_entry.hpp"

namespace history {

// ${XDG_CONFIG_HOME:-~/.config}/app.vam.kelto/history.json; creates nothing.
core::Expected<std::filesystem::path> history_path();

// Unpinned entries of vanished paths dropped, pinned first and newer first (stable), at most 300
// entries unless more are pinned.
std::vector<HistoryEntry> normalize_history(std::vector<HistoryEntry> entries);

// `current` followed by the imported entries whose paths are neither blank nor listed, their
// kinds recomputed; then normalised.
std::vector<HistoryEntry> merge_imported_history(std::vector<HistoryEntry> current,
                                                 const std::vector<HistoryEntry>& imported);

// Writes history.json as a whole; the error is the system's text.
core::Expected<void> save_history(const std::vector<HistoryEntry>& entries);

// The list of recent results, read afresh from history.json by every call. Every change holds one
// lock, and the configuration folder's lock (core::ConfigFolderLock), across load, change, save
// and publish, so changes made at the same time, by this process or another, keep each other's
// entries, and the events arrive in the order of the changes.
class HistoryState {
 public:
  using Edit = std::function<std::vector<HistoryEntry>(std::vector<HistoryEntry>)>;

  // A copy of the list.
  std::vector<HistoryEntry> entries();

  // Adds each path that is not blank and exists, as the newest unpinned entry, normalises, saves
  // and publishes; a failed save is printed and the list is published all the same. Nothing at
  // all happens for an empty list of paths.
  void record(core::Shell& shell, const std::vector<std::string>& paths);

  // Applies `edit`, saves, and only when the save succeeded publishes the new list.
  core::Expected<std::vector<HistoryEntry>> change(core::Shell& shell, const Edit& edit);

 private:
  std::vector<HistoryEntry>& loaded();
  core::Expected<void> save(const std::vector<HistoryEntry>& entries);
  void publish(core::Shell& shell, std::vector<HistoryEntry> entries);

  std::mutex m_mutex;
  std::vector<HistoryEntry> m_entries;
  // history.json exists but could not be read; it is kept as history.json.bad before the next save.
  bool m_file_unreadable = false;
  bool m_loaded = false;  // history.json was read well at least once
};

// Records the outputs, then sends "app://file-result" with the whole outcome.
void record_file_result(HistoryState& history, core::Shell& shell, const core::FileActionOutcome& outcome);

}  // namespace history

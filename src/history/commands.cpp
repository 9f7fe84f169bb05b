#include "history/commands.hpp"

#include "history/history_store.hpp"

namespace history {
namespace {

using app::AppHandle;
using app::Args;
using app::Job;
using core::Expected;
using core::Json;

// Every command but the list changes it through the installed state, saving and publishing even
// when nothing changed.
Expected<Json> change(AppHandle& app, const HistoryState::Edit& edit) {
  auto* state = app.state<HistoryState>();
  if (!state) return core::fail("The history is not available.");
  auto entries = state->change(app.shell(), edit);
  if (!entries) return std::unexpected(entries.error());
  return to_json(*entries);
}

}  // namespace

void register_commands(app::CommandTable& table) {
  table.add_task("history_list", [](const Args&, AppHandle& app) -> Expected<Job> {
    return Job([&app]() -> Expected<Json> { return to_json(history_entries(app)); });
  });

  table.add_task("history_record", [](const Args& args, AppHandle& app) -> Expected<Job> {
    auto paths = args.strings("paths");
    if (!paths) return std::unexpected(paths.error());
    return Job([&app, paths = std::move(*paths)]() -> Expected<Json> {
      record_history(app, paths);
      return to_json(history_entries(app));
    });
  });

  table.add_task("history_set_pinned", [](const Args& args, AppHandle& app) -> Expected<Job> {
    auto path = args.string("path");
    if (!path) return std::unexpected(path.error());
    auto pinned = args.boolean("pinned");
    if (!pinned) return std::unexpected(pinned.error());
    return Job([&app, path = std::move(*path), pinned = *pinned] {
      return change(app, [&](std::vector<HistoryEntry> entries) {
        for (HistoryEntry& entry : entries) {
          if (entry.path == path) entry.pinned = pinned;
        }
        return normalize_history(std::move(entries));
      });
    });
  });

  table.add_task("history_remove", [](const Args& args, AppHandle& app) -> Expected<Job> {
    auto path = args.string("path");
    if (!path) return std::unexpected(path.error());
    return Job([&app, path = std::move(*path)] {
      return change(app, [&](std::vector<HistoryEntry> entries) {
        std::erase_if(entries, [&](const HistoryEntry& entry) { return entry.path == path; });
        return entries;
      });
    });
  });

  table.add_task("history_import", [](const Args& args, AppHandle& app) -> Expected<Job> {
    auto imported = args.required("entries", decode_history_entries);
    if (!imported) return std::unexpected(imported.error());
    return Job([&app, imported = std::move(*imported)] {
      return change(
          app, [&](std::vector<HistoryEntry> entries) { return merge_imported_history(std::move(entries), imported); });
    });
  });

  table.add_task("history_clear", [](const Args&, AppHandle& app) -> Expected<Job> {
    return Job([&app] {
      return change(app, [](std::vector<HistoryEntry> entries) {
        std::erase_if(entries, [](const HistoryEntry& entry) { return !entry.pinned; });
        return entries;
      });
    });
  });
}

}  // namespace history

/*
 * Registers the commands that read and edit the history. Each handler checks its arguments first
 * and returns either an error or a job that owns them, so malformed input never reaches the
 * history. Jobs that edit pass a function from old list to new list through change(), and each
 * command answers with the resulting list as JSON. Handlers and jobs hold `state` by reference,
 * and most jobs hold `app` too, so both must outlive them.
 */
#include "history/commands.hpp"

#include "history/history_store.hpp"

namespace history {
namespace {

using commands::AppHandle;
using commands::Args;
using commands::Job;
using core::Expected;
using core::Json;

// Every command but the list changes it, saving and publishing even when nothing changed.
Expected<Json> change(HistoryState& state, AppHandle& app, const HistoryState::Edit& edit) {
  auto entries = state.change(app.shell(), edit);
  if (!entries) return std::unexpected(entries.error());
  return core::to_json(*entries);
}

// fields() ties the argument names to the members, which lets args.record fill and check the
// struct.
struct PinArgs {
  std::string path;
  bool pinned = false;
  static constexpr auto fields() {
    return std::tuple{core::field("path", &PinArgs::path), core::field("pinned", &PinArgs::pinned)};
  }
};

}  // namespace

void register_commands(commands::CommandTable& table, HistoryState& state) {
  table.add_task("history_list", [&state](const Args&, AppHandle&) -> Expected<Job> {
    return Job([&state]() -> Expected<Json> { return core::to_json(state.entries()); });
  });

  table.add_task("history_record", [&state](const Args& args, AppHandle& app) -> Expected<Job> {
    auto paths = args.strings("paths");
    if (!paths) return std::unexpected(paths.error());
    return Job([&state, &app, paths = std::move(*paths)]() -> Expected<Json> {
      // Recording does not go through change(); the answer comes from a separate read of the list
      // afterwards.
      state.record(app.shell(), paths);
      return core::to_json(state.entries());
    });
  });

  table.add_task("history_set_pinned", [&state](const Args& args, AppHandle& app) -> Expected<Job> {
    auto request = args.record<PinArgs>();
    if (!request) return std::unexpected(request.error());
    return Job([&state, &app, request = std::move(*request)] {
      // The edit may capture the request by reference because change() returns only after the edit
      // has been applied.
      return change(state, app, [&](std::vector<HistoryEntry> entries) {
        for (HistoryEntry& entry : entries) {
          // Paths are compared as exact text. An unknown path alters no entry, yet the list is
          // still saved and published.
          if (entry.path == request.path) entry.pinned = request.pinned;
        }
        return normalize_history(std::move(entries));
      });
    });
  });

  table.add_task("history_remove", [&state](const Args& args, AppHandle& app) -> Expected<Job> {
    auto path = args.string("path");
    if (!path) return std::unexpected(path.error());
    return Job([&state, &app, path = std::move(*path)] {
      return change(state, app, [&](std::vector<HistoryEntry> entries) {
        std::erase_if(entries, [&](const HistoryEntry& entry) { return entry.path == path; });
        return entries;
      });
    });
  });

  table.add_task("history_import", [&state](const Args& args, AppHandle& app) -> Expected<Job> {
    // Decoded before the job exists, so one malformed import fails as a whole and leaves the
    // history as it was.
    auto imported = args.required("entries", decode_history_entries);
    if (!imported) return std::unexpected(imported.error());
    return Job([&state, &app, imported = std::move(*imported)] {
      return change(state, app, [&](std::vector<HistoryEntry> entries) {
        return merge_imported_history(std::move(entries), imported);
      });
    });
  });

  table.add_task("history_clear", [&state](const Args&, AppHandle& app) -> Expected<Job> {
    return Job([&state, &app] {
      return change(state, app, [](std::vector<HistoryEntry> entries) {
        // Clearing spares pinned entries, so the answer can still hold some.
        std::erase_if(entries, [](const HistoryEntry& entry) { return !entry.pinned; });
        return entries;
      });
    });
  });
}

}  // namespace history

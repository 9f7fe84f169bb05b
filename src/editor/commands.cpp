/*
 * Connects three editor commands to the session functions. Each handler passes a failure on
 * unchanged and otherwise answers with JSON: the session, or null for the close command.
 */
#include "editor/commands.hpp"

#include "editor/editor_session.hpp"

namespace editor {

using commands::AppHandle;
using commands::Args;
using core::Expected;
using core::Json;

// Two handlers keep a reference to `state`, so it must outlive the table's use of them.
void register_commands(commands::CommandTable& table, EditorState& state) {
  table.add_dispatcher("open_in_editor", [&state](const Args& args, AppHandle& app) -> Expected<Json> {
    auto path = args.path("path");
    if (!path) return std::unexpected(path.error());
    auto session = open_editor(app.shell(), state, *path);
    if (!session) return std::unexpected(session.error());
    return core::to_json(*session);
  });

  table.add_dispatcher("close_editor", [](const Args&, AppHandle& app) -> Expected<Json> {
    if (auto hidden = hide_editor(app.shell()); !hidden) return std::unexpected(hidden.error());
    return Json(nullptr);
  });

  table.add_dispatcher("get_editor_session", [&state](const Args&, AppHandle&) -> Expected<Json> {
    // Success includes having no session yet, since the value inside is itself optional.
    auto session = current_editor_session(state);
    if (!session) return std::unexpected(session.error());
    return core::to_json(*session);
  });
}

}  // namespace editor

/*
 * Drives the single editor window and the session stored for it. Opening stores the session, then
 * prepares the window and finally sends the event; the first failing step ends the sequence, and
 * earlier steps are not undone. Hiding leaves the session alone.
 */
#include "editor/editor_session.hpp"

#include "core/file_kinds.hpp"
#include "core/path_text.hpp"
#include "core/window_labels.hpp"

namespace editor {

core::Expected<EditorSession> open_editor(core::Shell& shell, EditorState& state, const std::string& path) {
  EditorSession session{path, std::string(core::file_kind(path))};
  if (auto stored = state.session.replace(session); !stored) return std::unexpected(stored.error());

  const auto label = core::windows::editor;
  if (!shell.has_window(label)) return core::fail("Editor window is unavailable.");
  // A path without a file name falls back to this word, which then stands on both sides of the
  // dash.
  std::string name = core::file_name_text(path).value_or("Kelto");
  if (auto titled = shell.set_window_title(label, name + " - Kelto"); !titled) return std::unexpected(titled.error());
  if (auto shown = shell.show_window(label); !shown) return std::unexpected(shown.error());
  if (auto focused = shell.focus_window(label); !focused) return std::unexpected(focused.error());
  if (auto sent = core::emit(shell, "editor://open", core::to_json(session)); !sent) {
    return std::unexpected(sent.error());
  }
  return session;
}

core::Expected<void> hide_editor(core::Shell& shell) {
  // A missing window counts as already hidden, unlike in open_editor, where it is an error.
  if (!shell.has_window(core::windows::editor)) return {};
  return shell.hide_window(core::windows::editor);
}

core::Expected<std::optional<EditorSession>> current_editor_session(EditorState& state) { return state.session.copy(); }

}  // namespace editor

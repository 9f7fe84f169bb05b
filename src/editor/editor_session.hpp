#pragma once

#include <optional>
#include <string>

#include "core/error.hpp"
#include "core/shell.hpp"
#include "editor/editor_state.hpp"

namespace editor {

// Opens the file in the one editor window: the session stored (the last one wins), the window
// titled "{file name} - Kelto", shown and focused, and "editor://open" sent with the session.
// Fails with "Editor window is unavailable." when there is no such window (the session stays
// stored), or with the shell's text of the first window operation that failed.
core::Expected<EditorSession> open_editor(core::Shell& shell, EditorState& state, const std::string& path);

// Hides the editor window and keeps the session; nothing when there is no such window.
core::Expected<void> hide_editor(core::Shell& shell);

// The stored session, or none; fails only on a poisoned lock.
core::Expected<std::optional<EditorSession>> current_editor_session(EditorState& state);

}  // namespace editor

#pragma once

#include "commands/command_table.hpp"
#include "editor/editor_state.hpp"

namespace editor {

// `open_in_editor`, `close_editor` and `get_editor_session`, all on the dispatcher.
void register_commands(commands::CommandTable& table, EditorState& state);

}  // namespace editor

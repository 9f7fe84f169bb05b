#pragma once

#include "commands/command_table.hpp"

namespace history {
class HistoryState;
}

namespace actions {

// `read_image_data`, `read_text_file`, `save_image_data` and `save_text_near`: the file commands
// of the image editor and the OCR panel.
void register_editor_commands(commands::CommandTable& table, history::HistoryState& history);

}  // namespace actions

#pragma once

#include "app/command_table.hpp"

namespace files {

// `read_image_data`, `read_text_file`, `save_image_data` and `save_text_near`: the file commands
// of the image editor and the OCR panel.
void register_editor_commands(app::CommandTable& table);

}  // namespace files

#pragma once

#include "commands/command_table.hpp"

namespace pdf {

// render_pdf_pages and cleanup_pdf_pages, the OCR panel's page folders of a PDF.
void register_commands(commands::CommandTable& table);

}  // namespace pdf

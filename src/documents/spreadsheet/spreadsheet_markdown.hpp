#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/error.hpp"
#include "documents/spreadsheet/workbook.hpp"

namespace documents::spreadsheet {

// The Markdown of a CSV or TSV text: one pipe table of every row, none dropped. Error: "The
// spreadsheet has no rows.".
core::Expected<std::string> delimited_markdown(std::string_view text, char delimiter);

// Appends "## {name}", an empty line and the sheet's table (rows whose cells are all empty left
// out) or "_Empty sheet_", then an empty line.
void append_sheet_markdown(std::string& out, std::string_view name, Sheet sheet);

// The Markdown of every worksheet in workbook order. Errors: "The spreadsheet has no worksheets.",
// "Could not read sheet {}: {}".
core::Expected<std::string> workbook_markdown(Workbook& workbook);

// Writes "{stem} (markdown).md" for a CSV, TSV or workbook into `output_dir` (created when missing)
// or beside the source; the name is taken only once the whole text is built, so a failure leaves
// no file. Errors: the Numbers sentence, the reading error's text, "Could not read spreadsheet:
// {}", the texts above, the naming text, the system's text of a failed write.
core::Expected<std::filesystem::path> spreadsheet_to_markdown(const std::filesystem::path& source,
                                                              const std::optional<std::filesystem::path>& output_dir);

}  // namespace documents::spreadsheet

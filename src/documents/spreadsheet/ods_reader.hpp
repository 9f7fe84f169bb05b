#pragma once

#include <filesystem>
#include <memory>

#include "core/error.hpp"
#include "documents/spreadsheet/workbook.hpp"

namespace documents::spreadsheet {

// OpenDocument spreadsheets: the tables of content.xml with their value types and values. Repeated
// rows and columns cost nothing while they are empty, so a last row repeated a million times is
// free; a repeat is followed only up to the largest sheet that LibreOffice writes. A file that is
// no ZIP archive of a spreadsheet gives "Cannot detect file format".
core::Expected<std::unique_ptr<Workbook>> open_ods(const std::filesystem::path& path);

}  // namespace documents::spreadsheet

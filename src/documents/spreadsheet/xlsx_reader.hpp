#pragma once

#include <filesystem>
#include <memory>

#include "core/error.hpp"
#include "documents/spreadsheet/workbook.hpp"

namespace documents::spreadsheet {

// XLSX, XLSM and XLAM: the workbook part, its relationships, the shared strings (rich runs joined,
// phonetic runs left out) and the worksheets' cells of every type. A file that is no ZIP archive
// with a workbook part gives "Cannot detect file format".
core::Expected<std::unique_ptr<Workbook>> open_xlsx(const std::filesystem::path& path);

}  // namespace documents::spreadsheet

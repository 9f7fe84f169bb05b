#pragma once

#include <filesystem>
#include <memory>

#include "core/error.hpp"
#include "documents/spreadsheet/workbook.hpp"

namespace documents::spreadsheet {

// Binary workbooks (XLSB): the BIFF12 records of the workbook part (the sheet list), of the shared
// strings and of each worksheet's cells. A file that is no ZIP archive with a binary workbook part
// gives "Cannot detect file format".
core::Expected<std::unique_ptr<Workbook>> open_xlsb(const std::filesystem::path& path);

}  // namespace documents::spreadsheet

#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "core/error.hpp"
#include "documents/spreadsheet/workbook.hpp"

namespace documents::spreadsheet {

// Excel 97 and later binary workbooks (XLS, XLA): the Workbook stream of the compound file, its
// BIFF8 sheet list and shared strings (across CONTINUE records), and the cell records. Encrypted
// workbooks are refused. A file without the compound-file signature gives "Cannot detect file
// format".
core::Expected<std::unique_ptr<Workbook>> open_xls(const std::filesystem::path& path);

// The same for the file's bytes.
core::Expected<std::unique_ptr<Workbook>> open_xls_bytes(std::string data);

}  // namespace documents::spreadsheet

#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "core/error.hpp"
#include "documents/spreadsheet/cell_value.hpp"

namespace documents::spreadsheet {

// A cell of a worksheet at its zero-based row and column.
struct Cell {
  std::uint32_t row = 0;
  std::uint32_t col = 0;
  CellValue value;
};

using SharedStrings = std::shared_ptr<const std::vector<std::string>>;

// The cells of one worksheet that hold a value, in any order. The used range is their bounding
// box. Text cells of the shared string table point into `shared_strings`, which is kept here so
// that a large table is held once however many cells name its strings.
struct Sheet {
  std::vector<Cell> cells;
  SharedStrings shared_strings;
};

// One opened workbook of any format.
class Workbook {
 public:
  virtual ~Workbook() = default;
  // The worksheet names in workbook order, hidden worksheets included.
  virtual const std::vector<std::string>& sheet_names() const = 0;
  // The cells of the worksheet of that name. Errors: the reader's text.
  virtual core::Expected<Sheet> read_sheet(std::string_view name) = 0;
};

// The entry of `sheets` (names, or records with a `name`) named `name`, or the reader's error
// "No worksheet named {name}".
template <class Entry>
core::Expected<const Entry*> find_sheet(const std::vector<Entry>& sheets, std::string_view name) {
  for (const Entry& sheet : sheets) {
    if constexpr (std::is_same_v<Entry, std::string>) {
      if (sheet == name) return &sheet;
    } else if (sheet.name == name) {
      return &sheet;
    }
  }
  return core::fail("No worksheet named " + std::string(name));
}

using WorkbookOpener = core::Expected<std::unique_ptr<Workbook>> (*)(const std::filesystem::path& path);

// What a reader says of a file that is not of its kind at all.
inline constexpr std::string_view kCannotDetectFormat = "Cannot detect file format";

// Opens a workbook with the reader of its extension as written in lower case ("xlsx", "xlsm" and
// "xlam" as XLSX, "xlsb" as XLSB, "xls" and "xla" as XLS, "ods" as ODS); any other extension tries XLS, XLSX, XLSB
// and ODS in turn. Errors: the reader's text, or "Cannot detect file format".
core::Expected<std::unique_ptr<Workbook>> open_workbook(const std::filesystem::path& path);

}  // namespace documents::spreadsheet

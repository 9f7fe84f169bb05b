#include "documents/spreadsheet/workbook.hpp"

#include <array>
#include <initializer_list>

#include "documents/spreadsheet/ods_reader.hpp"
#include "documents/spreadsheet/xls_reader.hpp"
#include "documents/spreadsheet/xlsb_reader.hpp"
#include "documents/spreadsheet/xlsx_reader.hpp"

namespace documents::spreadsheet {
namespace {

struct Format {
  std::initializer_list<std::string_view> extensions;
  WorkbookOpener open;
};

// In the order in which a file of an unknown extension is tried.
const std::array<Format, 4> kFormats = {{
    {{"xls", "xla"}, open_xls},
    {{"xlsx", "xlsm", "xlam"}, open_xlsx},
    {{"xlsb"}, open_xlsb},
    {{"ods"}, open_ods},
}};

}  // namespace

core::Expected<std::unique_ptr<Workbook>> open_workbook(const std::filesystem::path& path) {
  // As written: MyBook.XLSX is not taken for XLSX by its name but recognised by its content.
  std::string extension = path.extension().string();
  if (!extension.empty()) extension.erase(0, 1);
  for (const Format& format : kFormats) {
    for (std::string_view known : format.extensions) {
      if (extension == known) return format.open(path);
    }
  }
  for (const Format& format : kFormats) {
    if (auto workbook = format.open(path)) return workbook;
  }
  return core::fail(std::string(kCannotDetectFormat));
}

}  // namespace documents::spreadsheet

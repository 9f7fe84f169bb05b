#pragma once

// Small writers of test workbooks, made at test time: XLSX and ODS from their XML structure, XLS as
// BIFF8 records in a compound file, XLSB as BIFF12 records after the published MS-XLSB layout.

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace test::sheets {

enum class Kind { number, integer, text, rich_text, formula_text, boolean, error, date_serial };

struct TestCell {
  std::uint32_t row = 0;
  std::uint32_t col = 0;
  Kind kind = Kind::text;
  std::string text;               // text, formula text, error code
  std::vector<std::string> runs;  // rich text, in runs of different formatting
  double number = 0;              // number, integer, date serial
  bool flag = false;              // boolean
};

inline TestCell number(std::uint32_t r, std::uint32_t c, double v) { return {r, c, Kind::number, {}, {}, v}; }
inline TestCell integer(std::uint32_t r, std::uint32_t c, double v) { return {r, c, Kind::integer, {}, {}, v}; }
inline TestCell text(std::uint32_t r, std::uint32_t c, std::string t) { return {r, c, Kind::text, std::move(t)}; }
inline TestCell rich(std::uint32_t r, std::uint32_t c, std::vector<std::string> runs) {
  return {r, c, Kind::rich_text, {}, std::move(runs)};
}
inline TestCell formula_text(std::uint32_t r, std::uint32_t c, std::string t) {
  return {r, c, Kind::formula_text, std::move(t)};
}
inline TestCell boolean(std::uint32_t r, std::uint32_t c, bool b) { return {r, c, Kind::boolean, {}, {}, 0, b}; }
inline TestCell error(std::uint32_t r, std::uint32_t c, std::string code) {
  return {r, c, Kind::error, std::move(code)};
}
inline TestCell date_serial(std::uint32_t r, std::uint32_t c, double v) { return {r, c, Kind::date_serial, {}, {}, v}; }

struct TestSheet {
  std::string name;
  bool hidden = false;
  std::vector<TestCell> cells;  // in row order
};

// Writes the entries in the given order (the first stored, the others deflated).
void write_zip(const std::filesystem::path& path, const std::vector<std::pair<std::string, std::string>>& entries);

void write_xlsx(const std::filesystem::path& path, const std::vector<TestSheet>& sheets);
// Date serials become date cells with ISO text, as ODS stores them.
void write_ods(const std::filesystem::path& path, const std::vector<TestSheet>& sheets);
// An ODS package around the given content.xml.
void write_ods_content(const std::filesystem::path& path, const std::string& content);

struct XlsOptions {
  std::size_t sst_record_limit = 8224;  // bytes of SST data before a CONTINUE record
  bool widen_continued = false;         // characters continued in a CONTINUE record as UTF-16
  bool encrypted = false;               // a FILEPASS record after the BOF
};
// The BIFF8 Workbook stream alone.
std::string xls_workbook_stream(const std::vector<TestSheet>& sheets, const XlsOptions& options = {});
void write_xls(const std::filesystem::path& path, const std::vector<TestSheet>& sheets, const XlsOptions& options = {});
// A compound file of version 3 (512-byte sectors) holding these streams: those under 4096 bytes in
// the mini stream, the others in regular sectors.
std::string compound_file(const std::map<std::string, std::string>& streams);

void write_xlsb(const std::filesystem::path& path, const std::vector<TestSheet>& sheets);

// The plain text of a cell, rich runs joined.
std::string plain_text(const TestCell& cell);

}  // namespace test::sheets

namespace test::sheets {

// The workbook that every format's tests share: "Data" with every kind of cell but dates, an empty
// "Empty" and a hidden "Hidden" whose only cell is D3; its Markdown is `kSampleMarkdown`.
std::vector<TestSheet> sample_workbook();

inline constexpr std::string_view kSampleMarkdown =
    "## Data\n\n"
    "| Name | Value | Flag |\n"
    "| --- | --- | --- |\n"
    "| a\\|b | 2.5 | true |\n"
    "| Bold plain | -7 | #DIV/0! |\n"
    "| x=1 |  |  |\n"
    "| 0.1 | 1000000000000000000000 | false |\n"
    "| 12 | 13 | #N/A |\n"
    "\n"
    "## Empty\n\n_Empty sheet_\n\n"
    "## Hidden\n\n| secret |\n| --- |\n\n";

}  // namespace test::sheets

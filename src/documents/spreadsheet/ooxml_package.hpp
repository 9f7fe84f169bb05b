#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/error.hpp"
#include "documents/spreadsheet/zip_archive.hpp"

namespace documents::spreadsheet {

// What XLSX and XLSB share: the package's relationships and a sheet list.

struct Relationship {
  std::string id;
  std::string type;    // the full type URI
  std::string target;  // resolved to an archive entry name
};

// The relationships of `part` (from "{folder}/_rels/{file}.rels"; none when that entry is missing).
core::Expected<std::vector<Relationship>> read_relationships(const ZipArchive& archive, std::string_view part);

// The workbook part that the package's root relationships name as the office document, if any.
std::string find_office_document(const ZipArchive& archive);

// `target` of a relationship of `part`, as an entry name: relative to the part's folder, or from
// the package root when it starts with "/"; "." and ".." segments resolved.
std::string resolve_part(std::string_view part, std::string_view target);

// True when the relationship type URI ends in "/{kind}" (transitional and strict both).
bool has_type(const Relationship& relationship, std::string_view kind);

// OOXML strings escape characters as "_xHHHH_"; this gives them back.
std::string unescape_ooxml(std::string_view text);

// "A1" style reference to zero-based row and column; false when it is no cell reference.
bool parse_cell_reference(std::string_view text, std::uint32_t& row, std::uint32_t& col);

// A worksheet of the sheet list: its name and its part.
struct SheetEntry {
  std::string name;
  std::string part;
};

}  // namespace documents::spreadsheet

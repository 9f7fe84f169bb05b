/*
 * Builds the text of a TypeScript module from the core tables, turning each table into a constant
 * array or object through `list`, which passes each item through `quoted`.
 */
#include "page_tables.hpp"

#include <span>
#include <string_view>
#include <vector>

#include "core/file_kinds.hpp"
#include "core/image_formats.hpp"
#include "core/json.hpp"
#include "core/page_keys.hpp"
#include "core/window_labels.hpp"

namespace {

// A JSON string is also a valid TypeScript literal, so quotes and backslashes in an item come out
// escaped.
std::string quoted(std::string_view text) { return core::to_compact(core::Json(std::string(text))); }

template <class Range>
std::string list(const Range& items) {
  std::string out = "[";
  // Size 1 means only the bracket is there, so the first item gets no comma: a, b gives ["a",
  // "b"], and an empty range gives [].
  for (std::string_view item : items) out += (out.size() > 1 ? ", " : "") + quoted(item);
  return out + "]";
}

}  // namespace

std::string page_tables_module() {
  std::string out =
      "// The back end's tables, as `kelto-cmd --page-tables` prints them (`make page-tables` writes\n"
      "// this file again); a harness test fails when the two differ.\n\n";
  std::vector<std::string_view> images;
  for (const core::ImageFormatInfo& format : core::image_formats()) images.push_back(format.extension);
  out += "export const imageExtensions = " + list(images) + " as const;\n\n";
  out += "/** The other categories, in the order a file takes the first that names its extension. */\n";
  out += "export const categoryExtensions = {\n";
  for (const core::CategoryExtensions& row : core::category_extensions()) {
    // The category is written as a bare object key, so it must be a valid identifier.
    out += "  " + std::string(row.category) + ": " + list(row.extensions) + ",\n";
  }
  out += "} as const;\n\n";
  out += "export const viewNames = " + list(core::windows::views) + " as const;\n\n";
  out += "export const errorKeys = " + list(core::keys::errors) + " as const;\n\n";
  out += "export const outcomeKeys = " + list(core::keys::outcomes) + " as const;\n";
  return out;
}

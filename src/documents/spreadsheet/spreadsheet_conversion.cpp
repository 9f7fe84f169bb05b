/*
 * Produces a PDF in two steps, first Markdown in a private temporary folder and then the given
 * converter on that file, and picks the route for a requested target.
 */
#include "documents/spreadsheet/spreadsheet_conversion.hpp"

#include <fmt/format.h>

#include <system_error>

#include "core/folders.hpp"
#include "core/output_naming.hpp"
#include "core/uuid.hpp"
#include "documents/spreadsheet/spreadsheet_markdown.hpp"

namespace documents::spreadsheet {
namespace fs = std::filesystem;

core::Expected<fs::path> spreadsheet_to_pdf(const fs::path& source, const std::optional<fs::path>& output_dir,
                                            const DocumentConverter& convert) {
  fs::path folder = output_dir ? *output_dir : source.parent_path();
  // A bare file name such as "book.xlsx" has an empty parent path.
  if (folder.empty()) folder = ".";
  // In the per-user temporary folder, so that no other user can place anything under the name.
  auto base = core::user_temp_dir();
  if (!base) return std::unexpected(base.error());
  fs::path temp = *base / fmt::format("kelto-spreadsheet-{}", core::uuid_v4());
  std::error_code error;
  // An existing folder makes this return false with no error set, hence EEXIST. Going on only with
  // a folder created here means the removal below deletes nothing else.
  if (!fs::create_directory(temp, error)) return core::fail(core::os_error_text(error ? error.value() : EEXIST));

  // The lambda turns its early returns into a result, so that every one of them still reaches the
  // removal.
  auto result = [&]() -> core::Expected<fs::path> {
    auto markdown = spreadsheet_to_markdown(source, temp);
    if (!markdown) return markdown;
    auto pdf = convert(*markdown, "pdf", folder);
    if (!pdf) return pdf;
    return core::name_output_file(*pdf, source, folder);
  }();
  // A failed removal is ignored and leaves the result as it is.
  fs::remove_all(temp, error);
  return result;
}

core::Expected<fs::path> convert_spreadsheet(const fs::path& source, std::string_view target,
                                             const std::optional<fs::path>& output_dir,
                                             const DocumentConverter& convert) {
  if (target == "md") return spreadsheet_to_markdown(source, output_dir);
  if (target == "pdf") return spreadsheet_to_pdf(source, output_dir, convert);
  return core::fail(fmt::format("Spreadsheets convert to Markdown or PDF, not {}.", target));
}

}  // namespace documents::spreadsheet

/*
 * Turns a PDF into one image file per page by running pdftoppm and then tidying up what it wrote.
 * The target name is first mapped to a format, which decides pdftoppm's switch and whether a
 * second conversion follows. The output folder is the only link between the steps: pages are found
 * by listing it, renamed to a uniform pattern, then listed again. Files already written stay there
 * when a later step fails, so clearing up is left to the caller.
 */
#include "pdf/page_images.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "core/path_text.hpp"
#include "pdf/poppler_tools.hpp"
#include "process/runner.hpp"
#include "runtime/tool_locator.hpp"

namespace pdf {
namespace fs = std::filesystem;

namespace {

// The files of `folder` with the extension pdftoppm writes, sorted by path: pdftoppm pads the
// page numbers to one width, so this is page order. Entries that cannot be read are passed over.
core::Expected<std::vector<fs::path>> rendered_pages(const fs::path& folder, std::string_view extension) {
  std::error_code error;
  fs::directory_iterator entries(folder, error);
  if (error) return core::fail(core::os_error_text(error.value()));
  std::vector<fs::path> pages;
  for (const fs::directory_entry& entry : entries) {
    // A file without an extension compares unequal and is skipped. Any other file with this
    // extension counts as a page, so the folder should hold none beforehand.
    if (core::extension_text(entry.path()) == extension) pages.push_back(entry.path());
  }
  std::sort(pages.begin(), pages.end(), [](const fs::path& a, const fs::path& b) { return a.native() < b.native(); });
  return pages;
}

}  // namespace

std::optional<PageImageFormat> page_image_format(std::string_view target) {
  std::string lower = core::ascii_lower(target);
  if (lower == "png") return PageImageFormat{"-png", "png", "png"};
  if (lower == "jpg" || lower == "jpeg") return PageImageFormat{"-jpeg", "jpg", "jpg"};
  if (lower == "tif" || lower == "tiff") return PageImageFormat{"-tiff", "tif", "tif"};
  // The pages are rendered as PNG first. The differing final extension is what makes
  // render_pdf_to_images call the converter, and it keeps the caller's choice: "HEIF" ends as
  // "heif".
  if (lower == "heic" || lower == "heif") return PageImageFormat{"-png", "png", lower};
  return std::nullopt;
}

std::string page_file_name(std::size_t position, std::string_view extension) {
  // Pads to at least three digits: position 7 with "png" gives "Page 007.png".
  return fmt::format("Page {:03}.{}", position, extension);
}

core::Expected<std::vector<fs::path>> render_pdf_to_images(const fs::path& pdf, std::string_view target,
                                                           const fs::path& folder, const PageConverter& convert) {
  std::optional<PageImageFormat> format = page_image_format(target);
  if (!format) return core::fail(fmt::format("Unsupported PDF image format: {}", core::ascii_lower(target)));
  bool converts = format->final_extension != format->rendered_extension;
  // Checked before the folder is created or pdftoppm runs, so a missing converter leaves nothing
  // behind.
  if (converts && !convert) return core::fail("HEIC and HEIF pages need an image converter.");

  std::error_code error;
  fs::create_directories(folder, error);
  if (error) return core::fail(core::os_error_text(error.value()));
  std::optional<fs::path> pdftoppm = runtime::find_tool(kPdftoppm);
  if (!pdftoppm) return core::fail("PDF page rendering needs Poppler (pdftoppm) on Windows and Linux.");

  // Absolute paths: a PDF named "-" or "-png" is then never read as standard input or an option.
  fs::path source = fs::absolute(pdf, error);
  if (error) return core::fail(core::os_error_text(error.value()));
  fs::path destination = fs::absolute(folder, error);
  if (error) return core::fail(core::os_error_text(error.value()));
  auto exit_code = process::run_converter(
      *pdftoppm, pdftoppm_arguments(format->format_switch, "144", source, destination), kPageRenderTimeout);
  // An error here carries the runner's own text; a run that ended with a nonzero code gets the
  // general message below.
  if (!exit_code) return std::unexpected(exit_code.error());
  if (*exit_code != 0) return core::fail("PDF page rendering failed.");

  auto rendered = rendered_pages(folder, format->rendered_extension);
  if (!rendered) return std::unexpected(rendered.error());
  for (std::size_t n = 0; n < rendered->size(); ++n) {
    const fs::path& page = (*rendered)[n];
    fs::path named = folder / page_file_name(n + 1, format->rendered_extension);
    if (page == named) continue;
    if (std::rename(page.c_str(), named.c_str()) != 0) return core::fail(core::os_error_text(errno));
  }
  // Listed afresh because the renames made the earlier paths stale.
  auto pages = rendered_pages(folder, format->rendered_extension);
  if (!pages) return std::unexpected(pages.error());
  // A zero exit code alone is not taken as success; at least one page must exist.
  if (pages->empty()) return core::fail("No PDF pages were rendered.");
  if (!converts) return pages;

  std::vector<fs::path> converted;
  for (const fs::path& page : *pages) {
    fs::path target_path = fs::path(page).replace_extension(format->final_extension);
    auto done = convert(page, target_path, format->final_extension);
    if (!done) return std::unexpected(done.error());
    // The PNG goes only once its conversion succeeded. A failed removal is ignored, since the
    // converted page is already there.
    fs::remove(page, error);
    converted.push_back(std::move(target_path));
  }
  return converted;
}

}  // namespace pdf

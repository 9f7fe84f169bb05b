/*
 * Chooses a conversion function by file category and adapts the common request to the module that
 * does the work. The lookup scans a fixed table and falls back to the image route for categories
 * without a row. PDF to RTF and presentation to PDF take a detour through temporary Markdown in
 * the user's temp folder, after which the result is passed to the naming step with the original
 * source. Errors travel back to the caller as values.
 */
#include "actions/converter.hpp"

#include <fmt/format.h>

#include <array>
#include <system_error>

#include "core/file_write.hpp"
#include "core/folders.hpp"
#include "core/output_naming.hpp"
#include "core/page_keys.hpp"
#include "core/path_text.hpp"
#include "core/uuid.hpp"
#include "documents/document_conversion.hpp"
#include "documents/presentation.hpp"
#include "documents/spreadsheet/spreadsheet_conversion.hpp"
#include "files/image_conversion.hpp"
#include "files/magick.hpp"
#include "pdf/images_to_pdf.hpp"
#include "pdf/pdf_text.hpp"

namespace actions {
namespace {

namespace fs = std::filesystem;
using Folder = std::optional<fs::path>;

// Without a folder, "/docs/a.pdf" gives "/docs". A bare "a.pdf" has an empty parent, so "." stands
// in for the current directory.
fs::path folder_or_parent(const Folder& folder, const fs::path& source) {
  if (folder) return *folder;
  fs::path parent = source.parent_path();
  return parent.empty() ? fs::path(".") : parent;
}

// A presentation to PDF goes through Markdown in a temporary folder of its own.
core::Expected<fs::path> markdown_route_to_pdf(const fs::path& source, const fs::path& final_folder) {
  auto base = core::user_temp_dir();
  if (!base) return std::unexpected(base.error());
  // The random UUID keeps conversions running at the same time out of each other's folders.
  fs::path temp = *base / fmt::format("kelto-presentation-{}", core::uuid_v4());
  std::error_code error;
  fs::create_directories(temp, error);
  if (error) return core::fail(core::os_error_text(error.value()));
  // The steps run in a lambda so that their early returns end up in `result` and the folder is
  // still removed below, on failure as well as success.
  auto result = [&]() -> core::Expected<fs::path> {
    auto markdown = documents::presentation_to_markdown(source, temp);
    if (!markdown) return markdown;
    auto pdf = documents::convert_document(*markdown, "pdf", final_folder, {});
    if (!pdf) return pdf;
    // The PDF was made from the temporary Markdown, so naming needs the original source here.
    return core::name_output_file(*pdf, source, final_folder);
  }();
  // A failed removal is ignored and does not change the result.
  fs::remove_all(temp, error);
  return result;
}

core::Expected<fs::path> convert_pdf(const ConvertRequest& request) {
  // The bindings go by position, so reordering the fields of ConvertRequest would silently swap
  // source, target or folder wherever their types allow it.
  const auto& [source, target, folder, progress] = request;
  if (!target) return core::fail(core::keys::pdf_target);
  // The RTF and DOCX routes use this resolved folder; the text route passes on the optional one as
  // it came.
  fs::path f = folder_or_parent(folder, source);
  if (*target == "md" || *target == "txt") return pdf::pdf_to_text_file(source, *target, folder);
  // RTF is built from the extracted text: it is written to a temporary ".md" file, which the
  // document converter then turns into RTF.
  if (*target == "rtf") {
    auto text = pdf::extract_pdf_text(source);
    if (!text) return std::unexpected(text.error());
    auto base = core::user_temp_dir();
    if (!base) return std::unexpected(base.error());
    fs::path temp = *base / fmt::format("kelto-pdf-{}.md", core::uuid_v4());
    if (auto written = core::write_new_file(temp, *text); !written)
      return core::fail(core::os_error_text(written.error()));
    auto produced = documents::convert_document(temp, "rtf", f, {});
    // The temporary file is removed before the conversion's result is checked, so a failed
    // conversion does not leave it behind. The separate error code keeps a removal failure from
    // mattering.
    std::error_code ignored;
    fs::remove(temp, ignored);
    if (!produced) return produced;
    return core::name_output_file(*produced, source, f);
  }
  if (core::ascii_lower(*target) == "docx") return documents::convert_document(source, "docx", f, progress);
  return core::fail(core::keys::pdf_target);
}

// What no category claims is tried as an image: the decoders look at the content.
core::Expected<fs::path> convert_other(const ConvertRequest& request) {
  if (!request.target) return core::fail("No target format selected.");
  return files::convert_image(request.source, *request.target, request.folder);
}

core::Expected<fs::path> convert_image(const ConvertRequest& request) {
  // A PDF target makes a document from this single image. With no target the test is false and
  // convert_other gives the refusal.
  if (request.target && core::ascii_lower(*request.target) == "pdf")
    return pdf::images_to_pdf({request.source}, request.folder, files::magick_to_png);
  return convert_other(request);
}

// A missing target means Markdown here, as for presentations and spreadsheets; PDFs and images
// refuse such a request instead.
core::Expected<fs::path> convert_document(const ConvertRequest& request) {
  return documents::convert_document(request.source, request.target.value_or("md"), request.folder, request.progress);
}

// Presentations become Markdown, or a PDF through Markdown.
core::Expected<fs::path> convert_presentation(const ConvertRequest& request) {
  std::string effective = request.target.value_or("md");
  fs::path folder = folder_or_parent(request.folder, request.source);
  if (effective == "md") return documents::presentation_to_markdown(request.source, folder);
  if (effective == "pdf") return markdown_route_to_pdf(request.source, folder);
  return core::fail(fmt::format("Presentations convert to Markdown or PDF, not {}.", effective));
}

core::Expected<fs::path> convert_spreadsheet(const ConvertRequest& request) {
  // The spreadsheet module receives the document conversion as a function to call. It passes an
  // empty progress argument, so the request's own progress does not reach this step.
  auto to_pdf = [](const fs::path& markdown, std::string_view target, const fs::path& folder) {
    return documents::convert_document(markdown, target, folder, {});
  };
  return documents::spreadsheet::convert_spreadsheet(request.source, request.target.value_or("md"), request.folder,
                                                     to_pdf);
}

// A row holds a plain function pointer and a view of a literal, which lets the whole table be a
// compile-time constant.
struct CategoryConverter {
  std::string_view category;
  Converter convert;
};

// The size must match the rows: one row too many does not compile, but one too few leaves an entry
// with an empty category and a null converter.
constexpr std::array<CategoryConverter, 7> kConverters{{
    {"pdf", convert_pdf},
    {"image", convert_image},
    {"video", convert_media},
    {"audio", convert_media},
    {"document", convert_document},
    {"presentation", convert_presentation},
    {"spreadsheet", convert_spreadsheet},
}};

}  // namespace

// "other" and unknown categories get convert_other, so callers need no null check as long as each
// row has its function. Categories are compared exactly, including case.
Converter converter_for(std::string_view category) {
  for (const CategoryConverter& row : kConverters) {
    if (row.category == category) return row.convert;
  }
  return convert_other;
}

}  // namespace actions

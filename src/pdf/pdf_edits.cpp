#include "pdf/pdf_edits.hpp"

#include <fmt/format.h>

#include <qpdf/QPDFWriter.hh>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>

#include "pdf/output_files.hpp"
#include "pdf/pdf_document.hpp"
#include "pdf/pdf_save.hpp"

namespace pdf {
namespace fs = std::filesystem;

core::Expected<fs::path> save_as_new(QPDF& document, const fs::path& source, const std::optional<fs::path>& output_dir,
                                     std::string_view suffix, std::string_view what) {
  auto failure = [&](const std::string& reason) {
    return core::fail(fmt::format("Could not save {} PDF: {}", what, reason));
  };
  auto file = NewOutput::claim(source, output_dir, suffix, "pdf");
  if (!file) return std::unexpected(file.error());
  try {
    QPDFWriter writer(document);
    writer.setOutputPipeline(&file->pipeline());
    writer.setDecodeLevel(qpdf_dl_none);
    writer.setCompressStreams(false);
    writer.write();
  } catch (const std::exception& error) {
    return failure(pdf_error_text(error));
  }
  auto finished = file->finish();
  if (!finished) return failure(finished.error().message);
  return finished;
}

namespace {

// ----- rotate

// The rotation a viewer shows for a page: the first integer /Rotate on the way up from the page
// through its page-tree nodes. A value of another type is passed over, as Poppler does.
std::int64_t shown_rotation(QPDFObjectHandle page) {
  std::set<QPDFObjGen> seen;
  for (QPDFObjectHandle node = page; node.isDictionary(); node = node.getKey("/Parent")) {
    QPDFObjectHandle rotate = node.getKey("/Rotate");
    if (rotate.isInteger()) return rotate.getIntValue();
    // A /Parent loop in a damaged file ends the walk.
    if (node.isIndirect() && !seen.insert(node.getObjGen()).second) break;
  }
  return 0;
}

}  // namespace

std::int64_t quarter_turn_from(std::int64_t rotation) { return (rotation % 360 + 360 + 90) % 360; }

core::Expected<fs::path> rotate_pdf(const fs::path& source, const std::optional<fs::path>& output_dir) {
  auto document = load_pdf(source);
  if (!document) return std::unexpected(document.error());
  try {
    for (QPDFObjectHandle page : (*document)->getAllPages()) {
      if (!page.isDictionary()) throw std::runtime_error("a page object is not a dictionary");
      page.replaceKey("/Rotate", QPDFObjectHandle::newInteger(quarter_turn_from(shown_rotation(page))));
    }
  } catch (const std::exception& error) {
    return core::fail(pdf_error_text(error));
  }
  return save_as_new(**document, source, output_dir, " (rotated)", "rotated");
}

core::Expected<fs::path> strip_pdf_metadata(const fs::path& source, const std::optional<fs::path>& output_dir) {
  auto document = load_pdf(source);
  if (!document) return std::unexpected(document.error());
  try {
    QPDFObjectHandle trailer = (*document)->getTrailer();
    trailer.removeKey("/Info");
    QPDFObjectHandle catalog = trailer.getKey("/Root");
    if (catalog.isDictionary()) catalog.removeKey("/Metadata");
  } catch (const std::exception&) {
    // No usable catalog: there is no metadata stream to remove.
  }
  return save_as_new(**document, source, output_dir, " (clean)", "cleaned");
}

}  // namespace pdf

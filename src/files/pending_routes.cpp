/*
 * Each function ignores its arguments and returns an error at once, so callers take their ordinary
 * failure path and no file is touched.
 */
#include "files/pending_routes.hpp"

namespace files::pending {

core::Expected<std::vector<Path>> render_pdf_to_images(const Path&, std::string_view, const Path&) {
  return core::fail("PDF page rendering is not available yet.");
}
core::Expected<Path> pdf_rotate(const Path&, const Folder&) { return core::fail("PDF rotation is not available yet."); }
core::Expected<Path> pdf_compress(const Path&, const Folder&) {
  return core::fail("PDF compression is not available yet.");
}
core::Expected<Path> pdf_strip_metadata(const Path&, const Folder&) {
  return core::fail("PDF metadata removal is not available yet.");
}
// A PDF bound for RTF gets here only after its text was extracted and written to a temporary file,
// which the caller removes after this failure.
core::Expected<Path> convert_document(const Path&, std::string_view, const Folder&, const Progress&) {
  return core::fail("Document conversion is not available yet.");
}
// The route from spreadsheet to PDF calls this first and stops at this error.
core::Expected<Path> spreadsheet_to_markdown(const Path&, const Path&) {
  return core::fail("Spreadsheet conversion is not available yet.");
}
core::Expected<Path> presentation_to_markdown(const Path&, const Path&) {
  return core::fail("Presentation conversion is not available yet.");
}

}  // namespace files::pending

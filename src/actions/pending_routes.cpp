#include "actions/pending_routes.hpp"

namespace actions::pending {

core::Expected<Path> convert_document(const Path&, std::string_view, const Folder&, const Progress&) {
  return core::fail("Document conversion is not available yet.");
}
core::Expected<Path> spreadsheet_to_markdown(const Path&, const Path&) {
  return core::fail("Spreadsheet conversion is not available yet.");
}
core::Expected<Path> presentation_to_markdown(const Path&, const Path&) {
  return core::fail("Presentation conversion is not available yet.");
}

}  // namespace actions::pending

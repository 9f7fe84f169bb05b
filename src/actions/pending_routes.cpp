/*
 * Answers every spreadsheet conversion with a fixed error and reads neither path.
 */
#include "actions/pending_routes.hpp"

namespace actions::pending {

core::Expected<Path> spreadsheet_to_markdown(const Path&, const Path&) {
  return core::fail("Spreadsheet conversion is not available yet.");
}

}  // namespace actions::pending

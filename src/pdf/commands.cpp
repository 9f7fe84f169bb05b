/*
 * Puts the commands that render a PDF's pages and clean them up into the table. Each prepare
 * function checks its argument first, so a bad one is refused before a job exists, and returns a
 * job that does the work.
 */
#include "pdf/commands.hpp"

#include "pdf/ocr_pages.hpp"

namespace pdf {

namespace {

using commands::AppHandle;
using commands::Args;
using commands::Job;

core::Expected<Job> prepare_render(const Args& args, AppHandle&) {
  auto path = args.path("path");
  if (!path) return std::unexpected(path.error());
  // The job owns the path, so it needs nothing of args when it runs.
  return Job([path = std::move(*path)]() -> core::Expected<core::Json> {
    auto pages = render_pdf_pages(path);
    if (!pages) return std::unexpected(pages.error());
    return core::Json(*pages);
  });
}

core::Expected<Job> prepare_cleanup(const Args& args, AppHandle&) {
  auto paths = args.paths("paths");
  if (!paths) return std::unexpected(paths.error());
  return Job([paths = std::move(*paths)]() -> core::Expected<core::Json> {
    auto done = cleanup_pdf_pages(paths);
    if (!done) return std::unexpected(done.error());
    return core::Json(nullptr);
  });
}

}  // namespace

void register_commands(commands::CommandTable& table) {
  table.add_task("render_pdf_pages", prepare_render);
  table.add_task("cleanup_pdf_pages", prepare_cleanup);
}

}  // namespace pdf

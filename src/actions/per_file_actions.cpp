/*
 * Runs the actions that work on one file at a time, with the full choice of handlers. The loop
 * itself is run_each_file, shared with the lean road; it asks route_for for a handler for each
 * file. route_for finds the table row and file_handler turns the row's work into a function. The
 * handlers unpack the job and pass it to the converter, image or PDF code.
 */
#include "actions/per_file_actions.hpp"

#include <fmt/format.h>

#include <system_error>

#include "actions/converter.hpp"
#include "actions/file_routes.hpp"
#include "actions/lean_file_action.hpp"
#include "core/file_kinds.hpp"
#include "core/path_text.hpp"
#include "files/image_edits.hpp"
#include "pdf/pdf_edits.hpp"

namespace actions {
namespace {

namespace fs = std::filesystem;

using Handler = FileHandler;

// The job carries no category, so it is worked out again from the extension to pick the converter.
core::Expected<fs::path> convert(const FileJob& job) {
  return converter_for(core::file_category(core::extension_text(job.request.source).value_or("")))(job.request);
}
// The action name goes along, so that edit_image knows which edit is asked for.
core::Expected<fs::path> image_edit(const FileJob& job) {
  return files::edit_image(job.action, job.request.source, job.request.folder);
}
core::Expected<fs::path> compress_image(const FileJob& job) {
  return files::compress_image(job.request.source, job.request.folder);
}
core::Expected<fs::path> crop_image(const FileJob& job) {
  return files::crop_image(job.request.source, job.request.folder);
}
core::Expected<fs::path> compress_pdf(const FileJob& job) {
  return pdf::compress_pdf(job.request.source, job.request.folder);
}

// Every per-file work has its handler here, the lean ones from the lean road.
Handler file_handler(Work work) {
  switch (work) {
    case Work::convert:
      return convert;
    case Work::compress_pdf:
      return compress_pdf;
    case Work::compress_image:
      return compress_image;
    case Work::crop_image:
      return crop_image;
    case Work::image_edit:
      return image_edit;
    // Lean works such as rotate_pdf end up here. A set's work gets nullptr from the lean road, and
    // so does a new per-file work that has no case in either switch.
    default:
      return lean_file_handler(work);
  }
}

// Passing false admits the rows that are not lean too. A null result makes the loop fail with
// "Unsupported action".
Handler route_for(std::string_view action, std::string_view category) {
  const FileRoute* route = file_route_for(action, category, false);
  return route ? file_handler(route->work) : nullptr;
}

}  // namespace

core::Expected<core::FileActionOutcome> run_per_file_action(std::string_view action,
                                                            const std::vector<std::string>& paths,
                                                            const std::optional<std::string>& target,
                                                            const std::optional<fs::path>& output_dir,
                                                            const Progress& progress) {
  return run_each_file(action, paths, target, output_dir, progress, route_for);
}

}  // namespace actions

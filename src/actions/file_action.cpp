/*
 * Runs a whole file action by offering it to three stages in turn. The lean runner goes first,
 * then the table rows that treat the paths as one set, and finally the per-file runner, which
 * takes what is left. An empty optional from the first two means the request was not taken and the
 * search goes on; a contained error was taken and ends the action.
 */
#include "actions/file_action.hpp"

#include "actions/lean_file_action.hpp"
#include "actions/per_file_actions.hpp"
#include "core/page_keys.hpp"
#include "files/magick.hpp"
#include "pdf/output_files.hpp"
#include "pdf/page_images.hpp"
#include "pdf/pdf_actions.hpp"
#include "platform/open_reveal.hpp"

namespace actions {
namespace {

namespace fs = std::filesystem;

// Keeps the outputs in the order given. Opening and revealing pass an empty list, as they write no
// file.
core::FileActionOutcome outcome(std::vector<fs::path> outputs, std::string message) {
  core::FileActionOutcome result;
  for (const fs::path& output : outputs) result.outputs.push_back(output.string());
  result.message = std::move(message);
  return result;
}

// HEIC and HEIF pages are rendered as PNG, then converted by ImageMagick.
core::Expected<void> magick_page_converter(const fs::path& png, const fs::path& target, std::string_view extension) {
  // Wraps the ImageMagick call in a function of the form that run_set hands to the page renderer.
  return files::convert_with_magick(png, target, extension);
}

// The rest of the set rows' work; none when the work does not take the request.
std::optional<core::Expected<core::FileActionOutcome>> run_set(platform::Desktop& desktop, Work work,
                                                               const ActionRequest& request) {
  // Bound by position, so the names must follow the field order of ActionRequest.
  const auto& [action, paths, target, output_dir, progress] = request;
  switch (work) {
    case Work::open: {
      // Only the first path is opened, and front() requires a list that is not empty; the same
      // holds for reveal below.
      auto done = platform::open_with_default_app(desktop, paths.front());
      if (!done) return std::unexpected(done.error());
      return outcome({}, core::keys::opened);
    }
    case Work::reveal: {
      auto done = platform::reveal_in_folder(desktop, paths.front());
      if (!done) return std::unexpected(done.error());
      return outcome({}, core::keys::revealed);
    }
    case Work::text:
      return pdf::text_action(paths, output_dir);
    case Work::merge:
      return pdf::merge_action(paths, output_dir, files::magick_to_png);
    case Work::pdf_pages: {
      std::vector<fs::path> pdfs = pdf::pdfs_among(paths);
      // With no target, a target that is no page image format, or no PDF among the paths, the work
      // declines. The caller then goes on, and the request can reach the per-file runner.
      if (!target || !pdf::page_image_format(*target) || pdfs.empty()) return std::nullopt;
      std::vector<fs::path> outputs;
      for (const fs::path& pdf : pdfs) {
        // Every PDF gets a page folder of its own. The first failure returns its error alone,
        // without the outputs gathered so far.
        auto folder = pdf::create_page_folder(pdf, output_dir);
        if (!folder) return std::unexpected(folder.error());
        auto pages = pdf::render_pdf_to_images(pdf, *target, *folder, magick_page_converter);
        if (!pages) return std::unexpected(pages.error());
        outputs.insert(outputs.end(), pages->begin(), pages->end());
      }
      return outcome(std::move(outputs), core::keys::pdf_pages);
    }
    // Works without a case here are left to the lean set runner, which may decline them too.
    default:
      return run_lean_set(work, request);
  }
}

}  // namespace

core::Expected<core::FileActionOutcome> run_file_action(platform::Desktop& desktop, std::string_view action,
                                                        const std::vector<std::string>& paths,
                                                        const std::optional<std::string>& target,
                                                        const std::optional<fs::path>& output_dir,
                                                        const Progress& progress) {
  // The refusals and the lean rows, on the same road as the headless program's.
  if (auto lean = run_lean_file_action(action, paths, target, output_dir, progress)) return std::move(*lean);

  // Built only once the lean runner has declined the request.
  ActionRequest request{action, paths, target, output_dir, progress};
  for (const FileRoute& route : file_routes()) {
    // Skips lean rows, which had their turn above, and works that go file by file, which wait for
    // the last stage. For "merge" this passes over the lean merge_pdfs row and leaves Work::merge.
    // The row's category is not compared, so the work itself must judge whether the paths suit it.
    if (route.lean || on_each_file(route.work) || route.action != action) continue;
    // A declined row does not end the loop; a later row of the same action may still take the
    // request.
    if (auto done = run_set(desktop, route.work, request)) return std::move(*done);
  }
  return run_per_file_action(action, paths, target, output_dir, progress);
}

}  // namespace actions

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

core::FileActionOutcome outcome(std::vector<fs::path> outputs, std::string message) {
  core::FileActionOutcome result;
  for (const fs::path& output : outputs) result.outputs.push_back(output.string());
  result.message = std::move(message);
  return result;
}

// HEIC and HEIF pages are rendered as PNG, then converted by ImageMagick.
core::Expected<void> magick_page_converter(const fs::path& png, const fs::path& target, std::string_view extension) {
  return files::convert_with_magick(png, target, extension);
}

}  // namespace

core::Expected<core::FileActionOutcome> run_file_action(platform::Desktop& desktop, std::string_view action,
                                                        const std::vector<std::string>& paths,
                                                        const std::optional<std::string>& target,
                                                        const std::optional<fs::path>& output_dir,
                                                        const Progress& progress) {
  // The refusals, the merge of PDFs, split, and the edits that qpdf or ffmpeg do alone.
  if (auto lean = run_lean_file_action(action, paths, target, output_dir, progress)) return std::move(*lean);

  if (action == "open" || action == "reveal") {
    auto done = action == "open" ? platform::open_with_default_app(desktop, paths.front())
                                 : platform::reveal_in_folder(desktop, paths.front());
    if (!done) return std::unexpected(done.error());
    return outcome({}, action == "open" ? core::keys::opened : core::keys::revealed);
  }

  if (action == "text") return pdf::text_action(paths, output_dir);
  if (action == "merge") return pdf::merge_action(paths, output_dir, files::magick_to_png);

  std::vector<fs::path> pdfs = pdf::pdfs_among(paths);
  if (action == "convert" && target && pdf::page_image_format(*target) && !pdfs.empty()) {
    std::vector<fs::path> outputs;
    for (const fs::path& pdf : pdfs) {
      auto folder = pdf::create_page_folder(pdf, output_dir);
      if (!folder) return std::unexpected(folder.error());
      auto pages = pdf::render_pdf_to_images(pdf, *target, *folder, magick_page_converter);
      if (!pages) return std::unexpected(pages.error());
      outputs.insert(outputs.end(), pages->begin(), pages->end());
    }
    return outcome(std::move(outputs), core::keys::pdf_pages);
  }

  return run_per_file_action(action, paths, target, output_dir, progress);
}

}  // namespace actions

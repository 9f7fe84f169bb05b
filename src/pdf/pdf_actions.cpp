/*
 * Turns a request's paths into an outcome for two actions: text extraction works PDF by PDF, while
 * merging tries the paths as PDFs first, then as images, and gives a single output.
 */
#include "pdf/pdf_actions.hpp"

#include <algorithm>

#include "core/page_keys.hpp"
#include "pdf/pdf_text.hpp"

namespace pdf {
namespace fs = std::filesystem;

core::Expected<core::FileActionOutcome> text_action(const std::vector<std::string>& paths,
                                                    const std::optional<fs::path>& output_dir) {
  std::vector<fs::path> pdfs = pdfs_among(paths);
  if (pdfs.empty()) return core::fail(core::keys::text_pdf);
  core::FileActionOutcome outcome{{}, core::keys::pdf_text};
  for (const fs::path& pdf : pdfs) {
    auto written = pdf_to_text_file(pdf, "txt", output_dir);
    // One failure ends the whole action, and the outputs gathered from earlier PDFs go unreported.
    if (!written) return std::unexpected(written.error());
    outcome.outputs.push_back(written->string());
  }
  return outcome;
}

core::Expected<core::FileActionOutcome> merge_action(const std::vector<std::string>& paths,
                                                     const std::optional<fs::path>& output_dir,
                                                     const PngConverter& convert_to_png) {
  // Tests the optional, not the result inside it: a PDF merge that was tried and failed returns
  // its error here instead of falling through to the images.
  if (auto merged = merge_pdfs_action(paths, output_dir)) return std::move(*merged);
  std::vector<fs::path> sources(paths.begin(), paths.end());
  // A single image is refused, and so is a mixed set such as a.png with b.txt.
  if (sources.size() >= 2 && std::ranges::all_of(sources, [](const fs::path& p) { return is_image_path(p); })) {
    auto joined = images_to_pdf(sources, output_dir, convert_to_png);
    if (!joined) return std::unexpected(joined.error());
    return core::FileActionOutcome{{joined->string()}, core::keys::images_to_pdf};
  }
  return core::fail(core::keys::merge_kinds);
}

}  // namespace pdf

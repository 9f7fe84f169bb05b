#include "pdf/pdf_actions.hpp"

#include <algorithm>
#include <array>
#include <string_view>

#include "core/file_kinds.hpp"
#include "core/path_text.hpp"
#include "pdf/pdf_merge.hpp"
#include "pdf/pdf_split.hpp"
#include "pdf/pdf_text.hpp"

namespace pdf {
namespace fs = std::filesystem;

std::vector<fs::path> pdfs_among(const std::vector<std::string>& paths) {
  std::vector<fs::path> pdfs;
  for (const std::string& path : paths) {
    if (is_pdf_path(path)) pdfs.emplace_back(path);
  }
  return pdfs;
}

bool is_pdf_path(const fs::path& path) { return core::extension_text(path) == "pdf"; }

bool is_image_path(const fs::path& path) {
  auto extension = core::extension_text(path);
  return extension && core::is_image_extension(*extension);
}

core::Expected<core::FileActionOutcome> text_action(const std::vector<std::string>& paths,
                                                    const std::optional<fs::path>& output_dir) {
  std::vector<fs::path> pdfs = pdfs_among(paths);
  if (pdfs.empty()) return core::fail("errTextPdf");
  core::FileActionOutcome outcome{{}, "outcomePdfText"};
  for (const fs::path& pdf : pdfs) {
    auto written = pdf_to_text_file(pdf, "txt", output_dir);
    if (!written) return std::unexpected(written.error());
    outcome.outputs.push_back(written->string());
  }
  return outcome;
}

core::Expected<core::FileActionOutcome> merge_action(const std::vector<std::string>& paths,
                                                     const std::optional<fs::path>& output_dir,
                                                     const PngConverter& convert_to_png) {
  std::vector<fs::path> sources(paths.begin(), paths.end());
  if (sources.size() >= 2 && std::ranges::all_of(sources, [](const fs::path& p) { return is_pdf_path(p); })) {
    auto merged = merge_pdfs(sources, output_dir);
    if (!merged) return std::unexpected(merged.error());
    return core::FileActionOutcome{{merged->string()}, "outcomeMergedPdfs"};
  }
  if (sources.size() >= 2 && std::ranges::all_of(sources, [](const fs::path& p) { return is_image_path(p); })) {
    auto joined = images_to_pdf(sources, output_dir, convert_to_png);
    if (!joined) return std::unexpected(joined.error());
    return core::FileActionOutcome{{joined->string()}, "outcomeImagesToPdf"};
  }
  return core::fail("errMergeKinds");
}

core::Expected<core::FileActionOutcome> split_action(const std::vector<std::string>& paths,
                                                     const std::optional<fs::path>& output_dir) {
  std::vector<fs::path> pdfs = pdfs_among(paths);
  if (pdfs.empty()) return core::fail("errSplitPdf");
  core::FileActionOutcome outcome{{}, "outcomePdfPages"};
  for (const fs::path& pdf : pdfs) {
    auto pages = split_pdf(pdf, output_dir);
    if (!pages) return std::unexpected(pages.error());
    for (const fs::path& page : *pages) outcome.outputs.push_back(page.string());
  }
  return outcome;
}

}  // namespace pdf

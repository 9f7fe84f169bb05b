#include "pdf/pdf_actions.hpp"

#include <algorithm>
#include <array>
#include <string_view>

#include "pdf/pdf_merge.hpp"
#include "pdf/pdf_split.hpp"
#include "pdf/pdf_text.hpp"
#include "pdf/utf8_text.hpp"

namespace pdf {
namespace fs = std::filesystem;

namespace {

// The lower-cased text after the last dot of the file name; nothing when there is none or it is
// not UTF-8.
std::optional<std::string> lower_extension(const fs::path& path) {
  std::string name = path.filename().string();
  std::size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return std::nullopt;
  std::string extension = name.substr(dot + 1);
  if (!is_valid_utf8(extension)) return std::nullopt;
  std::ranges::transform(extension, extension.begin(), [](unsigned char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : static_cast<char>(c);
  });
  return extension;
}

std::vector<fs::path> pdfs_among(const std::vector<std::string>& paths) {
  std::vector<fs::path> pdfs;
  for (const std::string& path : paths) {
    if (is_pdf_path(path)) pdfs.emplace_back(path);
  }
  return pdfs;
}

}  // namespace

bool is_pdf_path(const fs::path& path) { return lower_extension(path) == "pdf"; }

bool is_image_path(const fs::path& path) {
  static constexpr std::array<std::string_view, 11> kImageExtensions = {
      "png", "jpg", "jpeg", "webp", "tif", "tiff", "bmp", "gif", "heic", "heif", "avif"};
  auto extension = lower_extension(path);
  return extension && std::ranges::find(kImageExtensions, *extension) != kImageExtensions.end();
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

// The set actions that need nothing but qpdf, apart from the others so that the headless
// program's lean road links neither libvips nor poppler.
#include <algorithm>

#include "core/file_kinds.hpp"
#include "core/page_keys.hpp"
#include "core/path_text.hpp"
#include "pdf/pdf_actions.hpp"
#include "pdf/pdf_merge.hpp"
#include "pdf/pdf_split.hpp"

namespace pdf {
namespace fs = std::filesystem;

// Keeps the given order and any duplicates. Paths that are not PDFs are dropped silently, so the
// result may be empty, which split_action treats as an error.
std::vector<fs::path> pdfs_among(const std::vector<std::string>& paths) {
  std::vector<fs::path> pdfs;
  for (const std::string& path : paths) {
    if (is_pdf_path(path)) pdfs.emplace_back(path);
  }
  return pdfs;
}

// Judges by the file name alone; the file is not opened. A path without an extension gives an
// empty optional, which never equals "pdf".
bool is_pdf_path(const fs::path& path) { return core::extension_text(path) == "pdf"; }

bool is_image_path(const fs::path& path) {
  auto extension = core::extension_text(path);
  return extension && core::is_image_extension(*extension);
}

// Tells three results apart: nullopt when the set does not qualify, an error when the merge itself
// failed, and otherwise the one merged path. Nothing is filtered here, unlike in split_action:
// a.pdf with b.png gives nullopt, while splitting the same set handles a.pdf and ignores b.png.
std::optional<core::Expected<core::FileActionOutcome>> merge_pdfs_action(const std::vector<std::string>& paths,
                                                                         const std::optional<fs::path>& output_dir) {
  std::vector<fs::path> sources(paths.begin(), paths.end());
  if (sources.size() < 2 || !std::ranges::all_of(sources, [](const fs::path& p) { return is_pdf_path(p); })) {
    return std::nullopt;
  }
  auto merged = merge_pdfs(sources, output_dir);
  if (!merged) return std::unexpected(merged.error());
  return core::FileActionOutcome{{merged->string()}, core::keys::merged_pdfs};
}

core::Expected<core::FileActionOutcome> split_action(const std::vector<std::string>& paths,
                                                     const std::optional<fs::path>& output_dir) {
  std::vector<fs::path> pdfs = pdfs_among(paths);
  if (pdfs.empty()) return core::fail(core::keys::split_pdf);
  core::FileActionOutcome outcome{{}, core::keys::pdf_pages};
  // The first PDF that fails ends the whole action. split_pdf removes only the folder of the PDF
  // it failed on, so page folders of PDFs split earlier in this loop stay on disk.
  for (const fs::path& pdf : pdfs) {
    auto pages = split_pdf(pdf, output_dir);
    if (!pages) return std::unexpected(pages.error());
    for (const fs::path& page : *pages) outcome.outputs.push_back(page.string());
  }
  return outcome;
}

}  // namespace pdf

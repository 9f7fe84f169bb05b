#include "pdf/ocr_pages.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <thread>

#include "core/folders.hpp"
#include "core/output_naming.hpp"
#include "core/path_text.hpp"
#include "core/time_stamp.hpp"
#include "pdf/page_images.hpp"
#include "process/output_text.hpp"

namespace pdf {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view kPageFolderPrefix = "ocr-";

bool has_page_folder_name(const fs::path& folder) {
  std::optional<std::string> name = core::file_name_text(folder);
  return name && name->starts_with(kPageFolderPrefix);
}

// The folder that holds a page file as the path names it: the path less its last component,
// with empty and "." components dropped, so "ocr-1/" names ocr-1 itself and is held by its parent.
// None when nothing is left (a bare file name, a root).
std::optional<fs::path> holding_folder(const fs::path& entry) {
  std::vector<fs::path> parts;
  for (const fs::path& part : entry) {
    if (part.empty() || (part == "." && !parts.empty())) continue;
    parts.push_back(part);
  }
  if (parts.size() < 2) return std::nullopt;
  parts.pop_back();
  fs::path folder;
  for (const fs::path& part : parts) folder /= part;
  return folder;
}

// A page folder of its own: the stamp of this millisecond, or of a later one when another render
// took it first.
core::Expected<fs::path> create_page_folder(const fs::path& captures) {
  for (int attempt = 0; attempt < 2000; ++attempt) {
    fs::path folder = captures / (std::string(kPageFolderPrefix) + core::local_time_stamp());
    if (::mkdir(folder.c_str(), 0700) == 0) return folder;
    if (errno != EEXIST) return core::fail(core::os_error_text(errno));
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return core::fail(core::os_error_text(EEXIST));
}

}  // namespace

core::Expected<std::vector<std::string>> render_pdf_pages(const fs::path& pdf) {
  auto captures = core::captures_dir();
  if (!captures) return std::unexpected(captures.error());
  auto folder = create_page_folder(*captures);
  if (!folder) return std::unexpected(folder.error());
  auto pages = render_pdf_to_images(pdf, "png", *folder);
  if (!pages) return std::unexpected(pages.error());
  std::vector<std::string> texts;
  texts.reserve(pages->size());
  for (const fs::path& page : *pages) texts.push_back(process::lossy_utf8(page.native()));
  return texts;
}

bool is_page_folder_of(const fs::path& folder, const fs::path& captures) {
  return has_page_folder_name(folder) && folder.parent_path() == captures;
}

core::Expected<void> cleanup_pdf_pages(const std::vector<std::string>& paths) {
  auto captures = core::captures_dir();
  if (!captures) return std::unexpected(captures.error());
  std::error_code error;
  fs::path canonical_captures = fs::canonical(*captures, error);
  if (error) return core::fail(core::os_error_text(error.value()));

  for (const std::string& entry : paths) {
    std::optional<fs::path> folder = holding_folder(entry);
    if (!folder || !has_page_folder_name(*folder)) continue;
    fs::path canonical = fs::canonical(*folder, error);
    if (error) continue;  // already gone
    // The resolved folder is checked and removed: a link named "ocr-…" that leads out of the
    // captures folder, or to a folder of it with another name, removes nothing.
    if (!is_page_folder_of(canonical, canonical_captures) || !fs::is_directory(canonical, error)) continue;
    fs::remove_all(canonical, error);
  }
  return {};
}

}  // namespace pdf

#include "actions/lean_file_action.hpp"

#include <fmt/format.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <system_error>

#include "core/file_kinds.hpp"
#include "core/page_keys.hpp"
#include "core/path_text.hpp"
#include "files/media_convert.hpp"
#include "files/media_edits.hpp"
#include "pdf/pdf_actions.hpp"
#include "pdf/pdf_edits.hpp"

namespace actions {
namespace {

namespace fs = std::filesystem;

// A path that names something, but nothing an action can read as a file: a folder, a FIFO, a
// device, a socket, a loop of links. Only stat is asked, so a FIFO is never opened (which would
// wait for a writer). A path that names nothing at all is no such thing: the loop skips it.
bool is_special_path(const std::string& path) {
  struct stat named {};
  if (::lstat(path.c_str(), &named) != 0) return false;
  struct stat target {};
  if (::stat(path.c_str(), &target) != 0) return errno != ENOENT;
  return !S_ISREG(target.st_mode);
}

bool is_existing_file(const fs::path& path) {
  std::error_code error;
  return fs::is_regular_file(path, error);  // follows links
}

std::string_view category_of(const fs::path& path) {
  return core::file_category(core::extension_text(path).value_or(""));
}

core::Expected<fs::path> media_edit(const FileJob& job) {
  return files::media_edit(job.action, job.request.source, job.request.folder);
}
core::Expected<fs::path> rotate_pdf(const FileJob& job) {
  return pdf::rotate_pdf(job.request.source, job.request.folder);
}
core::Expected<fs::path> clean_pdf(const FileJob& job) {
  return pdf::strip_pdf_metadata(job.request.source, job.request.folder);
}
core::Expected<fs::path> convert_media_file(const FileJob& job) { return convert_media(job.request); }

struct Route {
  std::string_view action;
  std::string_view category;
  FileHandler handler;
};

// Each row names one category: the full table's rows for every category come after these.
constexpr std::array<Route, 10> kLeanRoutes{{
    {"convert", "video", convert_media_file},
    {"convert", "audio", convert_media_file},
    {"rotate", "pdf", rotate_pdf},
    {"stripMetadata", "pdf", clean_pdf},
    {"compress", "video", media_edit},
    {"compress", "audio", media_edit},
    {"mute", "video", media_edit},
    {"mono", "audio", media_edit},
    {"frame", "video", media_edit},
    {"resize720", "video", media_edit},
}};

}  // namespace

core::Expected<fs::path> convert_media(const ConvertRequest& request) {
  if (!request.target) return core::fail("No target format selected.");
  return files::convert_media(request.source, *request.target, request.folder);
}

FileHandler lean_route_for(std::string_view action, std::string_view category) {
  for (const Route& route : kLeanRoutes) {
    if (route.action == action && route.category == category) return route.handler;
  }
  return nullptr;
}

core::Expected<core::FileActionOutcome> run_each_file(std::string_view action, const std::vector<std::string>& paths,
                                                      const std::optional<std::string>& target,
                                                      const std::optional<fs::path>& output_dir,
                                                      const Progress& progress, RouteLookup routes) {
  core::FileActionOutcome outcome;
  outcome.message = core::keys::saved;
  for (const std::string& text : paths) {
    fs::path source(text);
    if (!is_existing_file(source)) continue;
    FileHandler handler = routes(action, category_of(source));
    if (!handler) return core::fail(fmt::format("Unsupported action: {}", action));
    auto done = handler(FileJob{action, ConvertRequest{source, target, output_dir, progress}});
    if (!done) return std::unexpected(done.error());
    outcome.outputs.push_back(done->string());
  }
  return outcome;
}

std::optional<core::Expected<core::FileActionOutcome>> run_lean_file_action(std::string_view action,
                                                                            const std::vector<std::string>& paths,
                                                                            const std::optional<std::string>& target,
                                                                            const std::optional<fs::path>& output_dir,
                                                                            const Progress& progress) {
  if (paths.empty()) return core::fail(core::keys::no_files);
  if (auto checked = core::refuse_nul_paths(paths); !checked) return std::unexpected(checked.error());
  if (output_dir) {
    if (auto checked = core::refuse_nul_path(output_dir->native()); !checked) return std::unexpected(checked.error());
  }

  // Opening or revealing a folder is what the user asked for; every other action reads files.
  if (action != "open" && action != "reveal" && std::ranges::any_of(paths, is_special_path)) {
    return core::fail(core::keys::not_a_file);
  }

  if (action == "merge") return pdf::merge_pdfs_action(paths, output_dir);
  if (action == "split") return pdf::split_action(paths, output_dir);
  if (action == "open" || action == "reveal" || action == "text") return std::nullopt;
  // Every file's handler must be here; the decision reads the names alone, so that it cannot
  // differ from the loop's. No row takes a PDF to "convert": its pages become images elsewhere.
  bool every_file_here = std::ranges::all_of(
      paths, [&](const std::string& path) { return lean_route_for(action, category_of(path)) != nullptr; });
  if (!every_file_here) return std::nullopt;
  return run_each_file(action, paths, target, output_dir, progress, lean_route_for);
}

}  // namespace actions

#include "actions/lean_file_action.hpp"

#include <fmt/format.h>
#include <sys/stat.h>

#include <algorithm>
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

// The handler of a file on this road: its lean row's.
FileHandler lean_route_for(std::string_view action, std::string_view category) {
  const FileRoute* route = file_route_for(action, category, true);
  return route ? lean_file_handler(route->work) : nullptr;
}

}  // namespace

core::Expected<fs::path> convert_media(const ConvertRequest& request) {
  if (!request.target) return core::fail("No target format selected.");
  return files::convert_media(request.source, *request.target, request.folder);
}

std::optional<core::Expected<core::FileActionOutcome>> run_lean_set(Work work, const ActionRequest& request) {
  switch (work) {
    case Work::merge_pdfs:
      return pdf::merge_pdfs_action(request.paths, request.output_dir);
    case Work::split:
      return pdf::split_action(request.paths, request.output_dir);
    default:
      return std::nullopt;
  }
}

FileHandler lean_file_handler(Work work) {
  switch (work) {
    case Work::convert_media:
      return convert_media_file;
    case Work::media_edit:
      return media_edit;
    case Work::rotate_pdf:
      return rotate_pdf;
    case Work::clean_pdf:
      return clean_pdf;
    default:
      return nullptr;
  }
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

  // A folder, FIFO, device or link loop is refused unless the action takes folders.
  if (!takes_folders(action) && std::ranges::any_of(paths, is_special_path)) return core::fail(core::keys::not_a_file);

  ActionRequest request{action, paths, target, output_dir, progress};
  for (const FileRoute& route : file_routes()) {
    if (!route.lean || on_each_file(route.work) || route.action != action) continue;
    if (auto done = run_lean_set(route.work, request)) return done;
  }
  // Every file's handler must be here; the decision reads the names alone, so that it cannot
  // differ from the loop's. No row takes a PDF to "convert": its pages become images elsewhere.
  bool every_file_here = std::ranges::all_of(
      paths, [&](const std::string& path) { return lean_route_for(action, category_of(path)) != nullptr; });
  if (!every_file_here) return std::nullopt;
  return run_each_file(action, paths, target, output_dir, progress, lean_route_for);
}

}  // namespace actions

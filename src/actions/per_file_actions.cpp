#include "actions/per_file_actions.hpp"

#include <fmt/format.h>

#include <array>
#include <system_error>

#include "actions/converter.hpp"
#include "core/file_kinds.hpp"
#include "core/path_text.hpp"
#include "files/image_edits.hpp"
#include "files/media_edits.hpp"
#include "pdf/pdf_edits.hpp"

namespace actions {
namespace {

namespace fs = std::filesystem;

bool is_existing_file(const fs::path& path) {
  std::error_code error;
  return fs::is_regular_file(path, error);  // follows links
}

struct FileJob {
  std::string_view action;
  const ConvertRequest& request;
};

using Handler = core::Expected<fs::path> (*)(const FileJob& job);

core::Expected<fs::path> convert(const FileJob& job) {
  return converter_for(core::file_category(core::extension_text(job.request.source).value_or("")))(job.request);
}
core::Expected<fs::path> image_edit(const FileJob& job) {
  return files::edit_image(job.action, job.request.source, job.request.folder);
}
core::Expected<fs::path> compress_image(const FileJob& job) {
  return files::compress_image(job.request.source, job.request.folder);
}
core::Expected<fs::path> crop_image(const FileJob& job) {
  return files::crop_image(job.request.source, job.request.folder);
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
core::Expected<fs::path> compress_pdf(const FileJob& job) {
  return pdf::compress_pdf(job.request.source, job.request.folder);
}

constexpr std::string_view kAny = "*";

struct Route {
  std::string_view action;
  std::string_view category;  // kAny: every category
  Handler handler;
};

// The first row that names the action and the file's category decides.
constexpr std::array<Route, 17> kRoutes{{
    {"convert", kAny, convert},
    {"rotate", "pdf", rotate_pdf},
    {"stripMetadata", "pdf", clean_pdf},
    {"compress", "video", media_edit},
    {"compress", "audio", media_edit},
    {"compress", "pdf", compress_pdf},
    {"compress", kAny, compress_image},
    {"crop", kAny, crop_image},
    {"flip", kAny, image_edit},
    {"rotate", kAny, image_edit},
    {"grayscale", kAny, image_edit},
    {"resizeHalf", kAny, image_edit},
    {"stripMetadata", kAny, image_edit},
    {"mute", "video", media_edit},
    {"mono", "audio", media_edit},
    {"frame", "video", media_edit},
    {"resize720", "video", media_edit},
}};

Handler route_for(std::string_view action, std::string_view category) {
  for (const Route& route : kRoutes) {
    if (route.action == action && (route.category == kAny || route.category == category)) return route.handler;
  }
  return nullptr;
}

}  // namespace

core::Expected<core::FileActionOutcome> run_per_file_action(std::string_view action,
                                                            const std::vector<std::string>& paths,
                                                            const std::optional<std::string>& target,
                                                            const std::optional<fs::path>& output_dir,
                                                            const Progress& progress) {
  core::FileActionOutcome outcome;
  outcome.message = "outcomeSaved";
  for (const std::string& text : paths) {
    fs::path source(text);
    if (!is_existing_file(source)) continue;
    Handler handler = route_for(action, core::file_category(core::extension_text(source).value_or("")));
    if (!handler) return core::fail(fmt::format("Unsupported action: {}", action));
    auto done = handler(FileJob{action, ConvertRequest{source, target, output_dir, progress}});
    if (!done) return std::unexpected(done.error());
    outcome.outputs.push_back(done->string());
  }
  return outcome;
}

}  // namespace actions

#include "actions/per_file_actions.hpp"

#include <fmt/format.h>

#include <array>
#include <system_error>

#include "actions/converter.hpp"
#include "actions/lean_file_action.hpp"
#include "core/file_kinds.hpp"
#include "core/path_text.hpp"
#include "files/image_edits.hpp"
#include "pdf/pdf_edits.hpp"

namespace actions {
namespace {

namespace fs = std::filesystem;

using Handler = FileHandler;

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
core::Expected<fs::path> compress_pdf(const FileJob& job) {
  return pdf::compress_pdf(job.request.source, job.request.folder);
}

constexpr std::string_view kAny = "*";

struct Route {
  std::string_view action;
  std::string_view category;  // kAny: every category
  Handler handler;
};

// The lean road's rows come first, each for one category: they stood before every row here that
// takes their files. Then the first row that names the action and the file's category decides.
constexpr std::array<Route, 9> kRoutes{{
    {"convert", kAny, convert},
    {"compress", "pdf", compress_pdf},
    {"compress", kAny, compress_image},
    {"crop", kAny, crop_image},
    {"flip", kAny, image_edit},
    {"rotate", kAny, image_edit},
    {"grayscale", kAny, image_edit},
    {"resizeHalf", kAny, image_edit},
    {"stripMetadata", kAny, image_edit},
}};

Handler route_for(std::string_view action, std::string_view category) {
  if (Handler lean = lean_route_for(action, category)) return lean;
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
  return run_each_file(action, paths, target, output_dir, progress, route_for);
}

}  // namespace actions

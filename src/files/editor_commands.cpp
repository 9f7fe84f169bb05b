/*
 * Registers four file commands as tasks: two that load a file for the page and two that save a
 * result. Each function checks its arguments and returns a job that owns copies of them. The
 * loading jobs turn the loaded text into a JSON string. The saving jobs go through
 * save_and_record, which picks the folder, runs the write passed to it and records the written
 * path.
 */
#include "files/editor_commands.hpp"

#include <filesystem>
#include <optional>
#include <string>

#include "files/editor_files.hpp"
#include "history/history_store.hpp"
#include "process/output_text.hpp"
#include "settings/output_folders.hpp"
#include "settings/settings_file.hpp"

namespace files {

namespace fs = std::filesystem;

namespace {

// Turns a loader's result into a reply: the text moved into a JSON string, or the loader's error
// unchanged.
core::Expected<core::Json> text_reply(core::Expected<std::string> text) {
  if (!text) return std::unexpected(text.error());
  return core::Json(std::move(*text));
}

// The frame of both saves: the output folder of the settings first (its failure wins over every
// other), then the write, then the history entry of what was written.
template <class Write>
core::Expected<core::Json> save_and_record(app::AppHandle& app, Write write) {
  // Loaded inside the job, so a save follows the settings as they are when it runs, not when it
  // was requested.
  settings::AppSettings current = settings::load_settings();
  // Stays empty unless the mode is custom, and an empty folder makes the write functions save
  // beside the source.
  std::optional<fs::path> folder;
  if (current.file_output_mode == settings::FileOutputMode::custom) {
    auto resolved = settings::resolve_output_dir("files", current.file_output_dir);
    if (!resolved) return std::unexpected(resolved.error());
    folder = std::move(*resolved);
  }
  core::Expected<fs::path> written = write(folder);
  // A failed write returns here, so the history lists only files that were written.
  if (!written) return std::unexpected(written.error());
  // A file name may hold bytes that are not UTF-8, which JSON cannot carry. The history and the
  // reply get the same converted text, which for such a name differs from the real path.
  std::string path = process::lossy_utf8(written->native());
  history::record_history(app, {path});
  return core::Json(path);
}

core::Expected<app::Job> read_image_data(const app::Args& args, app::AppHandle&) {
  auto path = args.string("path");
  if (!path) return std::unexpected(path.error());
  // The path is moved into the job because `args` belongs to the caller and need not live until
  // the job runs.
  return app::Job([path = std::move(*path)] { return text_reply(load_image_data_url(path)); });
}

core::Expected<app::Job> read_text_file(const app::Args& args, app::AppHandle&) {
  auto path = args.string("path");
  if (!path) return std::unexpected(path.error());
  return app::Job([path = std::move(*path)] { return text_reply(load_text_file(path)); });
}

core::Expected<app::Job> save_image_data(const app::Args& args, app::AppHandle& app) {
  auto source = args.string("source");
  if (!source) return std::unexpected(source.error());
  auto data_url = args.string("dataUrl");
  if (!data_url) return std::unexpected(data_url.error());
  // Two layers: the outer one fails on a bad argument, the inner one is empty when no suffix was
  // given, and the default is then chosen by the write function.
  auto suffix = args.optional_string("suffix");
  if (!suffix) return std::unexpected(suffix.error());
  // The strings are owned by the job, but `app` is only referenced and must still exist when the
  // job runs.
  return app::Job([&app, source = std::move(*source), data_url = std::move(*data_url), suffix = std::move(*suffix)] {
    // Capturing by reference works here because save_and_record calls the lambda before it
    // returns, while the job's strings are alive.
    return save_and_record(app, [&](const std::optional<fs::path>& folder) {
      return write_image_data_url(source, data_url, suffix, folder);
    });
  });
}

core::Expected<app::Job> save_text_near(const app::Args& args, app::AppHandle& app) {
  auto source = args.string("source");
  if (!source) return std::unexpected(source.error());
  auto text = args.string("text");
  if (!text) return std::unexpected(text.error());
  auto suffix = args.optional_string("suffix");
  if (!suffix) return std::unexpected(suffix.error());
  // Same ownership as in save_image_data: strings moved in, `app` by reference.
  return app::Job([&app, source = std::move(*source), text = std::move(*text), suffix = std::move(*suffix)] {
    return save_and_record(app, [&](const std::optional<fs::path>& folder) {
      return write_text_near(source, text, suffix, folder);
    });
  });
}

}  // namespace

void register_editor_commands(app::CommandTable& table) {
  table.add_task("read_image_data", read_image_data);
  table.add_task("read_text_file", read_text_file);
  table.add_task("save_image_data", save_image_data);
  table.add_task("save_text_near", save_text_near);
}

}  // namespace files

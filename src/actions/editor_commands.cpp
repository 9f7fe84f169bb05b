/*
 * Registers the commands that load an image or text file and save edited content near its source.
 * Each handler decodes its arguments and checks the path for NUL before it returns a job, and the
 * file work happens only when that job runs. Both saves go through one frame that settles the
 * folder, writes and then records history. Their jobs hold the history state and the app handle by
 * reference, so both must outlive each job.
 */
#include "actions/editor_commands.hpp"

#include <filesystem>
#include <optional>
#include <string>

#include "core/fields.hpp"
#include "core/path_text.hpp"
#include "files/editor_files.hpp"
#include "history/history_store.hpp"
#include "process/output_text.hpp"
#include "settings/output_folders.hpp"
#include "settings/settings_file.hpp"

namespace actions {

namespace fs = std::filesystem;

namespace {

// Turns a reader's answer into a command reply: the text becomes a JSON string and an error is
// passed on.
core::Expected<core::Json> text_reply(core::Expected<std::string> text) {
  if (!text) return std::unexpected(text.error());
  return core::Json(std::move(*text));
}

// The frame of both saves: the output folder of the settings first (its failure wins over every
// other), then the write, then the history entry of what was written.
template <class Write>
core::Expected<core::Json> save_and_record(history::HistoryState& history, core::Shell& shell, Write write) {
  // Settings are loaded for each save rather than at registration, so a changed output mode counts
  // from the next save.
  settings::AppSettings current = settings::load_settings();
  // Stays empty unless the mode is custom; the writer then receives no folder and has to place the
  // file by its source.
  std::optional<fs::path> folder;
  if (current.file_output_mode == settings::FileOutputMode::custom) {
    // A custom folder that cannot be resolved stops the save before anything is written; there is
    // no fallback to the source's folder.
    auto resolved = settings::resolve_output_dir("files", current.file_output_dir);
    if (!resolved) return std::unexpected(resolved.error());
    folder = std::move(*resolved);
  }
  core::Expected<fs::path> written = write(folder);
  if (!written) return std::unexpected(written.error());
  // A native path may hold bytes that are not UTF-8, while JSON text must be UTF-8. History and
  // reply share this one converted string, so they name the file alike.
  std::string path = process::lossy_utf8(written->native());
  // Recorded only after a successful write, so a failed save leaves no history entry.
  history.record(shell, {path});
  return core::Json(path);
}

// The string given to core::field is the name the caller sends. Renaming the member is harmless,
// but changing the string changes the command's interface.
struct PathArgs {
  std::string path;
  static constexpr auto fields() { return std::tuple{core::field("path", &PathArgs::path)}; }
};

// The caller's "dataUrl" fills data_url. `suffix` is optional and reaches the writer as it came,
// without a default being chosen here.
struct SaveImageArgs {
  std::string source;
  std::string data_url;
  std::optional<std::string> suffix;
  static constexpr auto fields() {
    return std::tuple{core::field("source", &SaveImageArgs::source), core::field("dataUrl", &SaveImageArgs::data_url),
                      core::field("suffix", &SaveImageArgs::suffix)};
  }
};

// The same form as SaveImageArgs, with plain text in place of the data URL.
struct SaveTextArgs {
  std::string source;
  std::string text;
  std::optional<std::string> suffix;
  static constexpr auto fields() {
    return std::tuple{core::field("source", &SaveTextArgs::source), core::field("text", &SaveTextArgs::text),
                      core::field("suffix", &SaveTextArgs::suffix)};
  }
};

// A command that reads one file named by "path".
template <core::Expected<std::string> (*Read)(const std::string&)>
core::Expected<commands::Job> read_command(const commands::Args& args, commands::AppHandle&) {
  // The reader is a template argument, so each instance is an ordinary function with nothing
  // captured. Bad arguments or a refused path fail here, before a job exists.
  auto request = args.record<PathArgs>();
  if (!request) return std::unexpected(request.error());
  if (auto checked = core::refuse_nul_path(request->path); !checked) return std::unexpected(checked.error());
  // The path moves into the job because `request` is gone once this function returns.
  return commands::Job([path = std::move(request->path)] { return text_reply(Read(path)); });
}

// These two wrappers give the loaders exactly the signature the template parameter of read_command
// demands.
core::Expected<std::string> read_image(const std::string& path) { return files::load_image_data_url(path); }
core::Expected<std::string> read_text(const std::string& path) { return files::load_text_file(path); }

}  // namespace

// The command names are what callers use. `history` is captured by reference in both save handlers
// and must live as long as the table can run them.
void register_editor_commands(commands::CommandTable& table, history::HistoryState& history) {
  table.add_task("read_image_data", read_command<read_image>);
  table.add_task("read_text_file", read_command<read_text>);
  table.add_task("save_image_data",
                 [&history](const commands::Args& args, commands::AppHandle& app) -> core::Expected<commands::Job> {
                   auto request = args.record<SaveImageArgs>();
                   if (!request) return std::unexpected(request.error());
                   if (auto checked = core::refuse_nul_path(request->source); !checked) {
                     return std::unexpected(checked.error());
                   }
                   // The job owns the decoded request, since it may run after the handler has
                   // returned.
                   return commands::Job([&history, &app, request = std::move(*request)] {
                     // Capturing by reference is enough for the inner lambda: save_and_record
                     // calls it before returning, while the job's request is still alive.
                     return save_and_record(history, app.shell(), [&](const std::optional<fs::path>& folder) {
                       return files::write_image_data_url(request.source, request.data_url, request.suffix, folder);
                     });
                   });
                 });
  table.add_task("save_text_near",
                 [&history](const commands::Args& args, commands::AppHandle& app) -> core::Expected<commands::Job> {
                   auto request = args.record<SaveTextArgs>();
                   if (!request) return std::unexpected(request.error());
                   if (auto checked = core::refuse_nul_path(request->source); !checked) {
                     return std::unexpected(checked.error());
                   }
                   // Ownership is as in the image save; only the argument record and the writer
                   // differ.
                   return commands::Job([&history, &app, request = std::move(*request)] {
                     return save_and_record(history, app.shell(), [&](const std::optional<fs::path>& folder) {
                       return files::write_text_near(request.source, request.text, request.suffix, folder);
                     });
                   });
                 });
}

}  // namespace actions

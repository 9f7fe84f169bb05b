/*
 * Runs each file action on a thread of its own and reports it through events. The command decodes
 * the request, starts the thread and replies at once; the worker then settles the output folder,
 * runs the action and passes progress on. Success leads to an optional reveal, a history entry,
 * the result event and the finished event, while failure emits only the finished event with the
 * error. The app, desktop and history are held by reference and must outlive the thread.
 */
#include "actions/file_action_job.hpp"

#include <system_error>

#include "actions/file_action.hpp"
#include "core/records.hpp"
#include "history/history_store.hpp"
#include "platform/desktop.hpp"
#include "platform/open_reveal.hpp"
#include "settings/output_folders.hpp"
#include "settings/settings_file.hpp"

namespace actions {
namespace {

namespace fs = std::filesystem;

// Linux names threads with at most 15 characters.
constexpr const char* kThreadName = "kelto-file-act";

// The caller supplies job_id, which comes back in the progress and finished events so that they
// can be matched to the request.
struct JobRequest {
  std::string job_id;
  std::string action;
  std::vector<std::string> paths;
  std::optional<std::string> target;

  static constexpr auto fields() {
    return std::tuple{core::field("jobId", &JobRequest::job_id), core::field("action", &JobRequest::action),
                      core::field("paths", &JobRequest::paths), core::field("target", &JobRequest::target)};
  }
};

// Sets either the outcome or the error and leaves the other empty, so a listener can tell success
// from failure by which one is present.
void emit_finished(commands::AppHandle& app, const std::string& job_id,
                   core::Expected<core::FileActionOutcome> result) {
  core::FileActionFinished finished{.job_id = job_id, .outcome = std::nullopt, .error = std::nullopt};
  if (result) {
    finished.outcome = std::move(*result);
  } else {
    finished.error = result.error().message;
  }
  core::emit(app.shell(), "app://file-action-finished", core::to_json(finished));
}

void file_action_worker(commands::AppHandle& app, platform::Desktop& desktop, history::HistoryState& history,
                        const JobRequest& request) {
  // The output mode and the auto-reveal switch are read once, before the action runs.
  settings::AppSettings current = settings::load_settings();
  std::optional<fs::path> output_dir;
  if (current.file_output_mode == settings::FileOutputMode::custom) {
    // If the custom folder cannot be resolved the action does not run. The command has already
    // replied by then, so the failure has to go out as a finished event.
    auto folder = settings::resolve_output_dir("files", current.file_output_dir);
    if (!folder) {
      emit_finished(app, request.job_id, std::unexpected(folder.error()));
      return;
    }
    output_dir = *folder;
  }
  bool auto_reveal = current.auto_reveal;

  // Holds its own copy of the job id, while the app is captured by reference.
  Progress progress = [&app, job_id = request.job_id](std::uint32_t done, std::uint32_t total, bool packaging) {
    core::emit(app.shell(), "app://file-action-progress",
               core::to_json(core::FileActionProgress{job_id, done, total, packaging}));
  };
  auto result = run_file_action(desktop, request.action, request.paths, request.target, output_dir, progress);
  // A failed action is neither revealed nor recorded, and no result event is sent.
  if (!result) {
    emit_finished(app, request.job_id, std::unexpected(result.error()));
    return;
  }

  // Only the first output is revealed. Actions that write nothing, such as open, have no outputs
  // and skip this.
  if (auto_reveal && !result->outputs.empty()) {
    std::error_code error;
    // The error-code form of exists does not throw on a file system error. A failed reveal is
    // discarded because the action itself has succeeded.
    if (fs::exists(result->outputs.front(), error)) (void)platform::reveal_in_folder(desktop, result->outputs.front());
  }
  history.record(app.shell(), result->outputs);
  core::emit(app.shell(), "app://file-result", core::to_json(*result));
  // This must stay last: it moves the result away, which the history entry and the result event
  // above still read.
  emit_finished(app, request.job_id, std::move(*result));
}

}  // namespace

void register_file_action_command(commands::CommandTable& table, platform::Desktop& desktop,
                                  history::HistoryState& history) {
  table.add_dispatcher(
      "perform_file_action",
      [&desktop, &history](const commands::Args& args, commands::AppHandle& app) -> core::Expected<core::Json> {
        // Undecodable arguments are answered directly as the command's error; no thread starts and
        // no event is sent.
        auto request = args.record<JobRequest>();
        if (!request) return std::unexpected(request.error());
        // The request moves into the thread's closure because this handler returns while the job
        // is still running.
        auto started =
            app.runtime().spawn_thread(kThreadName, [&app, &desktop, &history, request = std::move(*request)] {
              file_action_worker(app, desktop, history, request);
            });
        // Without a thread there is no worker to emit a finished event, so this reply is the only
        // report of the failure.
        if (!started) return core::fail("Could not start the file action: " + started.error().message);
        return core::Json(nullptr);
      });
}

}  // namespace actions

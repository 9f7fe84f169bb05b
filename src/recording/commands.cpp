/*
 * Puts the start, stop and status of a recording into the command table. Starting and stopping
 * hand back a job that does the slow work, while the status is answered directly from the shared
 * recording state. Stop and status turn their results into JSON the same way.
 */
#include "recording/commands.hpp"

namespace recording {

using commands::AppHandle;
using commands::Args;
using commands::Job;
using core::Expected;
using core::Json;

namespace {

// Keeps three outcomes apart: an error stays an error, no recording becomes JSON null, and a
// session becomes its record.
Expected<Json> session_reply(const Expected<std::optional<recording::RecordingSession>>& session) {
  if (!session) return std::unexpected(session.error());
  if (!*session) return Json(nullptr);
  return core::to_json(**session);
}

}  // namespace

void register_commands(commands::CommandTable& table, RecordingServices services) {
  table.add_task("start_recording", [services](const Args& args, AppHandle& app) -> Expected<Job> {
    auto rect = args.required("rect", capture::decode_normalized_rect);
    if (!rect) return std::unexpected(rect.error());
    auto options = args.optional("options", capture::decode_recording_options);
    if (!options) return std::unexpected(options.error());
    // Rectangle and options are copied into the job, which runs after this handler has returned.
    return Job([context = services.context(app), rect = *rect,
                options = options->value_or(capture::RecordingOptions{})]() -> Expected<Json> {
      auto session = begin_recording(context, rect, options);
      if (!session) return std::unexpected(session.error());
      return core::to_json(*session);
    });
  });

  table.add_task("stop_recording", [services](const Args&, AppHandle& app) -> Expected<Job> {
    return Job([context = services.context(app)] { return session_reply(finish_recording(context)); });
  });

  table.add_dispatcher("recording_status", [services](const Args&, AppHandle&) -> Expected<Json> {
    return session_reply(current_recording(services.state));
  });
}

}  // namespace recording

/*
 * Registers the capture commands and turns their arguments and results into JSON, leaving the work
 * to the session functions and copy_file_to. A task's handler runs first and checks the arguments,
 * so a bad one is refused before a Job exists; the Job it returns then does the work. A dispatcher
 * has no Job and works out its reply in the handler itself. The handlers copy CaptureServices, but
 * its states and grabber are references, so those objects must outlive the table.
 */
#include "capture/commands.hpp"

#include "capture/file_copy.hpp"

namespace capture {

using commands::AppHandle;
using commands::Args;
using commands::Job;
using core::Expected;
using core::Json;

namespace {

Expected<Json> path_reply(const Expected<std::string>& path) {
  if (!path) return std::unexpected(path.error());
  return Json(*path);
}

}  // namespace

void register_commands(commands::CommandTable& table, CaptureServices services) {
  table.add_task("start_capture", [services](const Args& args, AppHandle& app) -> Expected<Job> {
    auto mode = args.string("mode");
    if (!mode) return std::unexpected(mode.error());
    // The context is built here and not inside the job, so the job never touches `app`. It still
    // refers to the shell and the runtime, which must live until the job is done.
    return Job([context = services.context(app), mode = std::move(*mode)]() -> Expected<Json> {
      auto session = begin_capture(context, mode);
      if (!session) return std::unexpected(session.error());
      return core::to_json(*session);
    });
  });

  table.add_task("capture_crop", [services](const Args& args, AppHandle& app) -> Expected<Job> {
    auto rect = args.required("rect", decode_normalized_rect);
    if (!rect) return std::unexpected(rect.error());
    return Job([context = services.context(app), rect = *rect] { return path_reply(finish_capture(context, rect)); });
  });

  table.add_task("capture_fullscreen", [services](const Args&, AppHandle& app) -> Expected<Job> {
    return Job([context = services.context(app)] {
      auto saved = capture_full_screen(context);
      // capture_full_screen restores the windows on its own failure paths, and a restore empties
      // the list it reads. This repeat therefore normally finds nothing left to show.
      if (!saved) restore_windows_after_capture(context.shell, context.state);
      return path_reply(saved);
    });
  });

  table.add_dispatcher("cancel_capture", [services](const Args&, AppHandle& app) -> Expected<Json> {
    // Works without a session too: the overlay is hidden and the remembered windows come back,
    // with no file to delete.
    end_capture_session(app.shell(), services.state, true);
    return Json(nullptr);
  });

  table.add_dispatcher("get_capture_session", [services](const Args&, AppHandle&) -> Expected<Json> {
    auto session = current_capture_session(services.state);
    if (!session) return std::unexpected(session.error());
    return core::to_json(*session);
  });

  table.add_task("copy_file_to", [](const Args& args, AppHandle&) -> Expected<Job> {
    auto source = args.path("source");
    if (!source) return std::unexpected(source.error());
    auto destination = args.path("destination");
    if (!destination) return std::unexpected(destination.error());
    return Job([source = std::move(*source), destination = std::move(*destination)]() -> Expected<Json> {
      if (auto copied = copy_file_to(source, destination); !copied) return std::unexpected(copied.error());
      return Json(nullptr);
    });
  });

  table.add_task("open_screen_recording_settings", [](const Args&, AppHandle&) -> Expected<Job> {
    return Job([]() -> Expected<Json> { return core::fail("Screen Recording settings are macOS-specific."); });
  });

  table.add_dispatcher("screen_capture_access_status",
                       [](const Args&, AppHandle&) -> Expected<Json> { return Json(true); });
}

}  // namespace capture

#include "capture/capture_session.hpp"

#include <array>
#include <future>

#include "capture/crop.hpp"
#include "capture/frozen_image.hpp"
#include "capture/monitor_choice.hpp"
#include "capture/png_files.hpp"
#include "core/image_library.hpp"
#include "core/output_naming.hpp"
#include "core/page_keys.hpp"
#include "core/records.hpp"
#include "core/slot.hpp"
#include "core/time_stamp.hpp"
#include "core/window_labels.hpp"
#include "editor/editor_session.hpp"
#include "settings/output_folders.hpp"
#include "settings/settings_file.hpp"

namespace capture {

namespace {

namespace windows = core::windows;

// The overlay page's dim over the frozen screen (".capture-dim" in capture.css), as 0xRRGGBBAA: the
// picture laid over the overlay until its page shows the frozen screen looks just like it.
constexpr std::uint32_t kOverlayDim = 0x140f1147;

// The screenshot is kept: the usual compression, not the frozen image's quick one.
constexpr int kScreenshotCompression = 6;

void delete_file(const std::string& path) {
  std::error_code ignored;
  std::filesystem::remove(path, ignored);
}

// Stores the session; the file of the one it replaces is deleted unless the new one took over the
// same name (two grabs in one millisecond).
core::Expected<void> store_session(CaptureState& state, const CaptureSession& session) {
  std::optional<CaptureSession> replaced;
  {
    auto slot = state.session.lock();
    if (slot.poisoned()) return core::fail(core::kPoisonedLock);
    replaced = std::exchange(*slot, session);
  }
  if (replaced && replaced->source.path != session.source.path) delete_file(replaced->source.path);
  return {};
}

// Undoes a capture that failed after it froze its image: its session (when it is still the one
// stored) ended with the overlay hidden, the frozen image deleted, the hidden windows shown.
void discard_capture(core::Shell& shell, CaptureState& state, const CaptureSource& source) {
  bool ours = false;
  {
    auto slot = state.session.lock();
    if (!slot.poisoned() && *slot && slot->value().source.path == source.path) {
      slot->reset();
      ours = true;
    }
  }
  // A later capture that replaced this one has its own overlay up; it stays.
  if (ours && shell.has_window(windows::capture)) (void)shell.hide_window(windows::capture);
  delete_file(source.path);
  restore_windows_after_capture(shell, state);
}

// The grab that both kinds of capture begin with.
core::Expected<GrabbedMonitor> freeze_monitor(const CaptureContext& context) {
  // Only a window that was on the screen can still be in the picture, and only until it is off it.
  if (auto shown = hide_windows_for_capture(context.shell, context.state); !shown.empty()) {
    context.shell.wait_until_off_screen(shown);
  }
  auto monitor = monitor_under_cursor(context.shell);
  if (!monitor) return std::unexpected(monitor.error());
  return grab_monitor(context.grab, *monitor);
}

core::Expected<void> show_overlay(core::Shell& shell, const CaptureSource& source) {
  const auto label = windows::capture;
  double scale = source.scale_factor;
  if (auto moved =
          shell.set_position(label, {source.monitor_x / scale, source.monitor_y / scale}, core::Units::logical);
      !moved) {
    return moved;
  }
  if (auto sized = shell.set_size(label, {source.width / scale, source.height / scale}, core::Units::logical); !sized) {
    return sized;
  }
  if (auto shown = shell.show_window(label); !shown) return shown;
  return shell.focus_window(label);
}

// Written aside and moved into its free name once whole, so that a kill or a failed encode never
// leaves a torn or empty screenshot under a final name.
core::Expected<std::string> save_screenshot(const vips::VImage& image) {
  auto folder = settings::resolve_output_dir("screenshot", settings::load_settings().screenshot_dir);
  if (!folder) return std::unexpected(folder.error());
  std::string stem = "Kelto-" + core::format_local_time(std::chrono::system_clock::now(), "%Y%m%d-%H%M%S");
  auto output = core::AsideOutput::create(stem, *folder, "", "png");
  if (!output) return std::unexpected(output.error());
  if (auto written = write_png(image, output->file().get(), kScreenshotCompression); !written) {
    return std::unexpected(written.error());
  }
  auto published = output->publish();
  if (!published) return std::unexpected(published.error());
  return published->string();
}

}  // namespace

core::Expected<CaptureSession> begin_capture(const CaptureContext& context, const std::string& mode) {
  core::Shell& shell = context.shell;
  auto grabbed = freeze_monitor(context);
  if (!grabbed) {
    restore_windows_after_capture(shell, context.state);
    return std::unexpected(grabbed.error());
  }
  // The frozen image is written while the overlay is laid over the monitor; the page hears of the
  // session only once the file is whole. Every way out waits for the writer first, so that a
  // discarded capture never leaves a file written after its removal.
  std::shared_future<core::Expected<CaptureSource>> writing =
      std::async(std::launch::async, [&grabbed] { return write_frozen_image(*grabbed); }).share();
  const CaptureSource source = grabbed->source();
  auto fail = [&](core::Error error) -> core::Expected<CaptureSession> {
    writing.wait();
    discard_capture(shell, context.state, source);
    return std::unexpected(std::move(error));
  };
  CaptureSession session{mode, source};
  if (auto stored = store_session(context.state, session); !stored) return fail(stored.error());
  if (!shell.has_window(windows::capture)) return fail(core::Error("Capture window is unavailable."));
  // The overlay shows the frozen screen from its first frame, also while its page still shows the
  // last capture's or loads this one's.
  shell.cover_window(windows::capture, core::WindowCover{grabbed->pixels.width, grabbed->pixels.height,
                                                         grabbed->pixels.rgba, kOverlayDim});
  if (auto shown = show_overlay(shell, source); !shown) return fail(shown.error());
  shell.focus_page(windows::capture);
  const auto& written = writing.get();
  if (!written) return fail(written.error());
  if (written->width != source.width || written->height != source.height) {
    return fail(core::Error("Invalid capture: the image is not the monitor's size"));
  }
  if (auto sent = core::emit(shell, "capture://ready", core::to_json(session)); !sent) return fail(sent.error());
  return session;
}

core::Expected<std::string> finish_capture(const CaptureContext& context, const NormalizedRect& selection) {
  auto session = context.state.session.copy();
  if (!session) return std::unexpected(session.error());
  if (!*session) return core::fail("No capture session is active.");
  const CaptureSource& source = (*session)->source;

  auto image = read_png(source.path);
  if (!image) return core::fail("Could not read the screenshot: " + image.error().message);
  auto area = crop_rectangle(selection, static_cast<std::uint32_t>(image->width()),
                             static_cast<std::uint32_t>(image->height()));
  if (!area) return std::unexpected(area.error());
  vips::VImage cropped;
  try {
    cropped = image->extract_area(static_cast<int>(area->left), static_cast<int>(area->top),
                                  static_cast<int>(area->width), static_cast<int>(area->height));
  } catch (const vips::VError& error) {
    return core::fail(core::image_error_text(error));
  }
  auto saved = save_screenshot(cropped);
  if (!saved) return std::unexpected(saved.error());

  core::Shell& shell = context.shell;
  (void)shell.write_clipboard_image(*saved);
  end_capture_session(shell, context.state, true);
  if (!show_result_card(shell, context.runtime, *saved, context.timings.card_lifetime)) {
    (void)editor::open_editor(shell, context.editor, *saved);
  }
  history::record_file_result(context.history, shell, core::FileActionOutcome{{*saved}, core::keys::saved});
  return *saved;
}

core::Expected<std::string> capture_full_screen(const CaptureContext& context) {
  core::Shell& shell = context.shell;
  auto grabbed = freeze_monitor(context);
  auto source =
      grabbed ? write_frozen_image(*grabbed) : core::Expected<CaptureSource>(std::unexpected(grabbed.error()));
  if (!source) {
    restore_windows_after_capture(shell, context.state);
    return std::unexpected(source.error());
  }
  if (auto stored = store_session(context.state, CaptureSession{"screenshot", *source}); !stored) {
    discard_capture(shell, context.state, *source);
    return std::unexpected(stored.error());
  }
  auto saved = finish_capture(context, NormalizedRect{0, 0, 1, 1});
  if (!saved) discard_capture(shell, context.state, *source);
  return saved;
}

void end_capture_session(core::Shell& shell, CaptureState& state, bool restore) {
  std::optional<CaptureSession> ended;
  {
    auto slot = state.session.lock();
    if (!slot.poisoned()) ended = std::exchange(*slot, std::nullopt);
  }
  if (shell.has_window(windows::capture)) (void)shell.hide_window(windows::capture);
  if (ended) delete_file(ended->source.path);
  if (restore) restore_windows_after_capture(shell, state);
}

core::Expected<std::optional<CaptureSession>> current_capture_session(CaptureState& state) {
  return state.session.copy();
}

std::vector<std::string> hide_windows_for_capture(core::Shell& shell, CaptureState& state) {
  std::vector<std::string> hidden;
  for (std::string_view label : {windows::main, windows::radial, windows::editor}) {
    if (!shell.has_window(label)) continue;
    if (shell.is_visible(label)) hidden.emplace_back(label);
    (void)shell.hide_window(label);
  }
  // A second capture while the overlay or the recorder is up keeps the first one's list, or the
  // windows it hid would never come back.
  if (shell.is_visible(windows::capture) || recorder_window_visible(shell)) return hidden;
  auto slot = state.hidden_windows.lock();
  if (!slot.poisoned()) *slot = hidden;
  return hidden;
}

void restore_windows_after_capture(core::Shell& shell, CaptureState& state) {
  if (recorder_window_visible(shell)) return;
  auto slot = state.hidden_windows.lock();
  if (slot.poisoned()) return;
  std::vector<std::string> labels = std::exchange(*slot, {});
  bool main_shown = false;
  for (const std::string& label : labels) {
    if (!shell.has_window(label)) continue;
    (void)shell.show_window(label);
    if (label == windows::main) main_shown = true;
  }
  if (main_shown) {
    (void)shell.focus_window(windows::main);
    shell.focus_page(windows::main);
  }
}

bool recorder_window_visible(core::Shell& shell) {
  return shell.has_window(windows::recorder) && shell.is_visible(windows::recorder);
}

}  // namespace capture

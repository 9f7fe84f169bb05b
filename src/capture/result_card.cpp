/*
 * Announces a saved capture in a small window that closes by itself. The path becomes the page's
 * data, the data travels hex-coded in the window's URL, and the monitor's size and scale give the
 * corner to open at. show_result_card joins these steps and then starts a thread that sleeps and
 * closes the window. The label ties the window to its timer.
 */
#include "capture/result_card.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "core/encoding.hpp"
#include "core/log.hpp"
#include "core/path_text.hpp"
#include "core/uuid.hpp"
#include "core/window_labels.hpp"

namespace capture {

namespace {

// An exact match, without the dot: "mp4" is a video, ".mp4" is not.
bool is_video_extension(std::string_view extension) {
  for (std::string_view video : {"mp4", "mov", "m4v", "avi", "mkv", "webm"}) {
    if (extension == video) return true;
  }
  return false;
}

}  // namespace

ResultCardInfo result_card_info(const std::string& path) {
  // A path without an extension matches no video name and so counts as an image.
  std::string extension = core::extension_text(path).value_or("");
  return ResultCardInfo{
      .path = path,
      .name = core::file_name_text(path).value_or("Kelto"),
      .kind = is_video_extension(extension) ? "video" : "image",
      .ttl_ms = static_cast<std::uint64_t>(kResultCardLifetime.count()),
  };
}

std::string result_card_url(const ResultCardInfo& info) {
  // Hex needs no URL escaping, so a path may hold "&", "%" or spaces.
  return fmt::format("index.html?view={}&info={}", core::windows::result_card,
                     core::hex_encode(core::to_compact(core::to_json(info))));
}

std::optional<core::Point> result_card_position(const core::Monitor& primary) {
  double scale = primary.scale;
  // The scale is a divisor below; zero or NaN would give coordinates that mean nothing.
  if (!std::isfinite(scale) || scale <= 0) return std::nullopt;
  // The monitor's own corner is added: on X11 the primary monitor need not start at the origin.
  double left = primary.x / scale;
  double top = primary.y / scale;
  // A 1920x1080 monitor at the origin with scale 1 gives 1920 - 418 = 1502 and 1080 - 134 = 946.
  // At 400 pixels wide, 400 - 418 is negative and the 12 takes over.
  return core::Point{left + std::max(primary.width / scale - (kResultCardWidth + 26), 12.0),
                     top + std::max(primary.height / scale - (kResultCardHeight + 26), 12.0)};
}

core::Expected<void> show_result_card(core::Shell& shell, core::TaskRuntime& runtime, const std::string& path,
                                      std::chrono::milliseconds lifetime) {
  ResultCardInfo info = result_card_info(path);
  core::WindowSpec spec;
  // A fresh label for each card lets several stay open, each closed by its own timer.
  spec.label = "result-" + core::uuid_v4_simple();
  spec.title = "Kelto";
  spec.url = result_card_url(info);
  spec.width = kResultCardWidth;
  spec.height = kResultCardHeight;
  spec.resizable = false;
  spec.visible = true;
  spec.focused = false;
  spec.decorations = false;
  spec.always_on_top = true;
  spec.skip_taskbar = true;
  // The card of ui/src/views/resultCard/resultCard.css: 1 px inside the window, 16 px corners.
  spec.outline = core::WindowOutline{.radius = 16, .inset = 1};
  // Without a monitor or a usable scale, x and y stay unset and the card is still created.
  if (auto primary = shell.primary_monitor()) {
    if (auto position = result_card_position(*primary)) {
      spec.x = position->x;
      spec.y = position->y;
    }
  }
  if (auto created = shell.create_window(spec); !created) return std::unexpected(created.error());
  (void)shell.show_window(spec.label);

  // The label is copied because `spec` ends with this function; the shell is only referenced and
  // must outlive the thread.
  auto expiry = runtime.spawn_thread("result-card", [&shell, label = spec.label, lifetime] {
    std::this_thread::sleep_for(lifetime);
    if (!shell.has_window(label) || !shell.is_visible(label)) return;
    (void)shell.close_window(label);
  });
  if (!expiry) {
    // Without its expiry a card would stay for good.
    core::log("kelto: could not start the result card's timer: {}", expiry.error().message);
    std::abort();
  }
  return {};
}

}  // namespace capture

/*
 * Registers the commands that pin an image, show it again, report it, zoom it and close it, all
 * acting on one reused window. Pinning prepares the picture, sizes and places the window, stores
 * the pin and then announces it with an event. The stored pin, the id counter and the zoom flag
 * live in the shared state, which the registered handlers hold by reference, so it must outlive
 * the command table. Sizes are handed to the shell in logical units, positions in physical ones.
 */
#include "pins/commands.hpp"

#include <cstdint>
#include <filesystem>
#include <limits>
#include <system_error>

#include "core/window_labels.hpp"
#include "pins/pinned_image.hpp"

namespace pins {
namespace {

using commands::AppHandle;
using commands::Args;
using commands::Job;
using core::Expected;
using core::Json;

constexpr std::string_view kPin = core::windows::pin;

bool is_regular_file(const std::string& path) {
  // With an error code the check does not throw for a path that cannot be examined; it just
  // answers false.
  std::error_code error;
  return std::filesystem::is_regular_file(path, error);
}

// The right and bottom edges are exclusive, so neighbouring monitors never both claim a point:
// with one at x 0 and 1920 wide and the next starting at 1920, x = 1920 belongs to the second.
std::optional<core::Monitor> monitor_holding(const core::Shell& shell, core::Point point) {
  for (const core::Monitor& monitor : shell.monitors()) {
    if (point.x >= monitor.x && point.x < monitor.x + monitor.width && point.y >= monitor.y &&
        point.y < monitor.y + monitor.height) {
      return monitor;
    }
  }
  return std::nullopt;
}

// Steps 3 to 10 of a pin, after its picture is prepared: the id, the window's size and place under
// the pointer, the stored pin, the window shown and the event.
Expected<Json> show_new_pin(core::Shell& shell, PinState& state, PinnedImage pin) {
  // fetch_add returns the value before the addition, so the first pin gets 0 + 1 = 1. Pins made at
  // the same time still get different ids.
  pin.id = state.counter.fetch_add(1) + 1;
  state.zoomed.store(false);
  if (!shell.has_window(kPin)) return core::fail("Pin window is unavailable.");
  core::Size size = pin_window_size(pin.width, pin.height, base_pin_factor(pin.width, pin.height));
  if (auto sized = shell.set_size(kPin, size, core::Units::logical); !sized) return std::unexpected(sized.error());
  // Without a pointer position, or with the pointer on no known monitor, the window stays where it
  // was and the pin still goes ahead.
  if (auto pointer = shell.cursor_position()) {
    if (auto monitor = monitor_holding(shell, *pointer)) {
      WindowCorner corner = clamp_window_to_monitor(size, monitor->scale, *pointer, *monitor);
      auto placed = shell.set_position(kPin, {static_cast<double>(corner.x), static_cast<double>(corner.y)},
                                       core::Units::physical);
      if (!placed) return std::unexpected(placed.error());
    }
  }
  // The pin is stored before the window is shown and the event is sent, so a listener that then
  // asks for the pinned image or reports the id as ready meets this pin and not the one before. A
  // copy is stored because the event still needs `pin`.
  if (auto stored = state.pinned.replace(pin); !stored) return std::unexpected(stored.error());
  if (auto shown = shell.show_window(kPin); !shown) return std::unexpected(shown.error());
  if (auto focused = shell.focus_window(kPin); !focused) return std::unexpected(focused.error());
  if (auto sent = core::emit(shell, "pin://show", core::to_json(pin)); !sent) return std::unexpected(sent.error());
  return Json(nullptr);
}

// Switches the pin window between its base size and an enlarged one, keeping its centre where the
// monitor's edges allow, and returns the new zoom state.
Expected<bool> toggle_pin_zoom(core::Shell& shell, PinState& state) {
  if (!shell.has_window(kPin)) return core::fail("Pin window is unavailable.");
  auto stored = state.pinned.copy();
  if (!stored) return std::unexpected(stored.error());
  // The outer result tells whether the state could be read, the inner optional whether anything is
  // pinned.
  if (!*stored) return core::fail("Nothing is pinned.");
  const PinnedImage& pin = **stored;
  bool zoomed = state.zoomed.load();

  auto position = shell.outer_position(kPin);
  auto outer = shell.outer_size(kPin);
  std::optional<core::Point> centre;
  if (position && outer) centre = core::Point{position->x + outer->width * 0.5, position->y + outer->height * 0.5};
  std::optional<core::Monitor> monitor;
  if (centre) monitor = monitor_holding(shell, *centre);
  // The primary monitor stands in when the window's centre is unknown or lies on no monitor, as
  // when the window was dragged partly off the screen.
  if (!monitor) monitor = shell.primary_monitor();
  if (!monitor) return core::fail("No display was found for this pin.");

  // The smallest positive double replaces a scale of zero, which would otherwise be a divisor
  // below.
  double scale = std::max(monitor->scale, std::numeric_limits<double>::min());
  double w = std::max<std::uint32_t>(pin.width, 1);
  double h = std::max<std::uint32_t>(pin.height, 1);
  // Enlarging fills 90 % of the monitor's logical size, at most three times the picture. A 1040 x
  // 520 picture on a 1920 x 1080 monitor at scale 1 gives min(1728 / 1040, 972 / 520, 3) = about
  // 1.66; zooming back gives 520 / 1040 = 0.5.
  double factor = zoomed ? base_pin_factor(pin.width, pin.height)
                         : std::min({monitor->width / scale * 0.9 / w, monitor->height / scale * 0.9 / h, 3.0});
  core::Size size = pin_window_size(pin.width, pin.height, factor);
  if (auto sized = shell.set_size(kPin, size, core::Units::logical); !sized) return std::unexpected(sized.error());
  if (centre) {
    WindowCorner corner = clamp_window_to_monitor(size, scale, *centre, *monitor);
    auto placed =
        shell.set_position(kPin, {static_cast<double>(corner.x), static_cast<double>(corner.y)}, core::Units::physical);
    if (!placed) return std::unexpected(placed.error());
  }
  // The flag flips only once size and position are accepted, so after an error the next call tries
  // the same direction again.
  state.zoomed.store(!zoomed);
  return !zoomed;
}

}  // namespace

void register_commands(commands::CommandTable& table, PinState& state) {
  table.add_task("pin_image", [&state](const Args& args, AppHandle& app) -> Expected<Job> {
    auto path = args.path("path");
    if (!path) return std::unexpected(path.error());
    // The job owns its copy of the path, while `state` and `app` are references that must still be
    // alive when it runs.
    return Job([&state, &app, path = std::move(*path)]() -> Expected<Json> {
      if (!is_regular_file(path)) return core::fail("The image to pin was not found.");
      auto prepared = prepare_pinned_image(path);
      if (!prepared) return std::unexpected(prepared.error());
      prepared->path = path;
      return show_new_pin(app.shell(), state, std::move(*prepared));
    });
  });

  table.add_dispatcher("pin_ready", [&state](const Args& args, AppHandle& app) -> Expected<Json> {
    auto id = args.optional_u64("id");
    if (!id) return std::unexpected(id.error());
    auto stored = state.pinned.copy();
    if (!stored) return std::unexpected(stored.error());
    // Only the pin stored last is shown again; a stale or missing id does nothing.
    if (*id && *stored && (*stored)->id == **id) {
      core::Shell& shell = app.shell();
      // The window is looked up when the posted work runs, since it may be gone by then. The
      // outcome is dropped: the command answers null either way.
      shell.run_on_main([&shell] {
        if (!shell.has_window(kPin)) return;
        (void)shell.show_window(kPin);
        (void)shell.focus_window(kPin);
      });
    }
    return Json(nullptr);
  });

  table.add_dispatcher("get_pinned_image", [&state](const Args&, AppHandle&) -> Expected<Json> {
    auto stored = state.pinned.copy();
    if (!stored) return std::unexpected(stored.error());
    return *stored ? core::to_json(**stored) : Json(nullptr);
  });

  table.add_dispatcher("zoom_pin", [&state](const Args&, AppHandle& app) -> Expected<Json> {
    auto zoomed = toggle_pin_zoom(app.shell(), state);
    if (!zoomed) return std::unexpected(zoomed.error());
    return Json(*zoomed);
  });

  // Closing only hides the window. The stored pin and the zoom flag stay as they are, so the image
  // can still be fetched and the same window serves the next pin.
  table.add_task("close_pin", [](const Args&, AppHandle& app) -> Expected<Job> {
    return Job([&app]() -> Expected<Json> {
      if (!app.shell().has_window(kPin)) return Json(nullptr);
      if (auto hidden = app.shell().hide_window(kPin); !hidden) return std::unexpected(hidden.error());
      return Json(nullptr);
    });
  });
}

}  // namespace pins

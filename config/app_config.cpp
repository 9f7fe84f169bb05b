#include "config/app_config.hpp"

#include <charconv>
#include <cstdlib>

#include "core/window_labels.hpp"

namespace config {

namespace {

constexpr const char* kVersion = "0.1.16";

core::WindowSpec window(std::string label, std::string title, double width, double height) {
  core::WindowSpec spec;
  spec.url = "index.html?view=" + label;
  spec.label = std::move(label);
  spec.title = std::move(title);
  spec.width = width;
  spec.height = height;
  return spec;
}

std::vector<core::WindowSpec> window_set() {
  auto main = window(std::string(core::windows::main), "Kelto", 1080, 720);
  main.min_width = 900;
  main.min_height = 620;
  main.centered = true;

  // Realized with its page loaded at start but mapped only when the ring opens, so it never
  // flashes up at start.
  auto radial = window(std::string(core::windows::radial), "Kelto Radial", 760, 760);
  radial.visible = false;
  radial.resizable = false;
  radial.focused = false;
  radial.decorations = false;
  radial.transparent = true;
  radial.always_on_top = true;
  radial.skip_taskbar = true;
  // It must come up under the pointer in the middle of another program's drag.
  radial.popup = true;
  // The ring's halo circle (radius 324 about the centre); the rest of the window is transparent.
  radial.outline = core::WindowOutline{.kind = core::WindowOutline::Kind::circle, .inset = 380 - 324};

  auto capture = window(std::string(core::windows::capture), "Kelto Capture", 1200, 800);
  capture.resizable = false;
  capture.visible = false;
  capture.decorations = false;
  capture.always_on_top = true;
  capture.skip_taskbar = true;
  capture.covers_monitor = true;

  auto recorder = window(std::string(core::windows::recorder), "Kelto Recorder", 300, 88);
  recorder.resizable = false;
  recorder.visible = false;
  recorder.focused = false;
  recorder.decorations = false;
  recorder.transparent = true;
  recorder.always_on_top = true;
  recorder.skip_taskbar = true;
  // The radii and margins of these outlines are those of the views' style sheets
  // (ui/src/views/*/*.css).
  recorder.outline = core::WindowOutline{.radius = 22};
  // The running recording lives in the back end, which the page asks for when it loads.
  recorder.page_at_start = false;
  recorder.release_hidden_page = true;

  auto pin = window(std::string(core::windows::pin), "Kelto Pin", 360, 360);
  pin.min_width = 120;
  pin.min_height = 80;
  pin.visible = false;
  pin.focused = false;
  pin.decorations = false;
  pin.always_on_top = true;
  pin.skip_taskbar = true;
  pin.outline = core::WindowOutline{.radius = 12};
  // The pinned picture lives in the back end, which the page asks for when it loads.
  pin.page_at_start = false;
  pin.release_hidden_page = true;

  auto editor = window(std::string(core::windows::editor), "Kelto Editor", 1120, 780);
  editor.min_width = 820;
  editor.min_height = 580;
  editor.centered = true;
  editor.visible = false;
  // Its page is kept once loaded: a capture hides the editor for a while and shows it again with
  // the marks not yet saved.
  editor.page_at_start = false;

  return {main, radial, capture, recorder, pin, editor};
}

core::Expected<unsigned> version_number(std::string_view text) {
  unsigned value = 0;
  bool leading_zero = text.size() > 1 && text.front() == '0';
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || leading_zero || error != std::errc() || end != text.data() + text.size()) {
    return core::fail("invalid version number `" + std::string(text) + "`");
  }
  return value;
}

}  // namespace

core::Expected<Version> parse_version(std::string_view text) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    std::size_t dot = text.find('.', start);
    parts.push_back(text.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  if (parts.size() != 3) return core::fail("invalid version `" + std::string(text) + "`: expected MAJOR.MINOR.PATCH");
  Version version;
  unsigned* fields[] = {&version.major, &version.minor, &version.patch};
  for (std::size_t i = 0; i < 3; ++i) {
    auto number = version_number(parts[i]);
    if (!number) return std::unexpected(number.error());
    *fields[i] = *number;
  }
  return version;
}

AppConfiguration app_configuration() {
  return AppConfiguration{
      .product_name = "Kelto",
      .version = kVersion,
      .identifier = "app.vam.kelto",
      .window_set = window_set(),
      .local_file_scheme = LocalFileScheme{.enabled = true, .scope = {"**"}},
  };
}

AppIdentity app_identity() {
  auto version = parse_version(kVersion);
  // The text is a constant of this file; a parse failure is a defect of the build.
  if (!version) std::abort();
  return AppIdentity{
      .name = "Kelto",
      .version = *version,
      .authors = "vam",
      .description = "A radial file utility with screenshot, recording and OCR.",
      .short_name = "kelto",
  };
}

}  // namespace config

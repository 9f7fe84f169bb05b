/*
 * Covers pinning a picture on screen, from the window arithmetic and picture preparation up to the
 * registered commands. The `Pins` fixture dispatches commands by name against a fake shell, and
 * tests then read the answers, events and window calls. Commands in one test share a single
 * `PinState`, so ids and the current picture carry over from call to call.
 */
#include <gtest/gtest.h>

#include <future>
#include <vips/vips8>

#include "commands/command_table.hpp"
#include "core/encoding.hpp"
#include "core/fake_shell.hpp"
#include "core/image_library.hpp"
#include "pins/commands.hpp"
#include "pins/pinned_image.hpp"
#include "support/temp_dir.hpp"
#include "support/test_home.hpp"

namespace pins {
namespace {

using core::Json;
namespace fs = std::filesystem;

TEST(ClampWindowToMonitor, CentresInsideTheMonitorOrStartsAtItsEdge) {
  struct Row {
    core::Size logical;
    double scale;
    core::Point centre;
    core::Monitor monitor;
    WindowCorner corner;
  };
  core::Monitor hd{"a", 0, 0, 1920, 1080, 1};
  core::Monitor left{"b", -1280, -200, 1280, 1024, 2};
  // The corner is the centre minus half the physical size, then clamped. In row one 960 - 200 =
  // 760 and 540 - 150 = 390; in row three x stops at 1920 - 400 = 1520. A window wider than the
  // monitor starts at its left edge. At scale 2, 300x200 covers 600x400 pixels, so the sixth row
  // ends at 0 - 600 = -600 and 824 - 400 = 424.
  for (const Row& row : {
           Row{{400, 300}, 1, {960, 540}, hd, {760, 390}},
           Row{{400, 300}, 1, {10, 10}, hd, {0, 0}},
           Row{{400, 300}, 1, {1915, 1075}, hd, {1520, 780}},
           Row{{2000, 300}, 1, {960, 540}, hd, {0, 390}},
           Row{{300, 200}, 2, {-700, 300}, left, {-1000, 100}},
           Row{{300, 200}, 2, {-10, 900}, left, {-600, 424}},
           Row{{301, 201}, 1, {100.5, 100.5}, hd, {-0, 0}},
       }) {
    WindowCorner corner = clamp_window_to_monitor(row.logical, row.scale, row.centre, row.monitor);
    EXPECT_EQ(corner.x, row.corner.x) << row.centre.x << "," << row.centre.y;
    EXPECT_EQ(corner.y, row.corner.y) << row.centre.x << "," << row.centre.y;
  }
}

TEST(PinWindowSize, IsTheFittedPictureAndAtLeast160By100) {
  // 1040 is halved to 520, while a 300x200 picture already fits and keeps factor 1.
  EXPECT_DOUBLE_EQ(base_pin_factor(1040, 520), 0.5);
  EXPECT_DOUBLE_EQ(base_pin_factor(300, 200), 1.0);
  core::Size fitted = pin_window_size(1040, 520, base_pin_factor(1040, 520));
  EXPECT_DOUBLE_EQ(fitted.width, 520);
  EXPECT_DOUBLE_EQ(fitted.height, 260);
  // Even a picture of size zero gets a window of the minimum size.
  core::Size tiny = pin_window_size(0, 0, 1);
  EXPECT_DOUBLE_EQ(tiny.width, 160);
  EXPECT_DOUBLE_EQ(tiny.height, 100);
}

class Pins : public testing::Test {
 protected:
  // A PNG made at test time: `bands` 4 gives a fully transparent left half.
  fs::path image(const std::string& name, int width, int height, int bands) {
    core::ensure_image_library();
    // Adding 200 to a black image gives a grey one in a wider number format, so it is cast back to
    // 8 bits before saving.
    vips::VImage colour = vips::VImage::black(width, height, vips::VImage::option()->set("bands", 3)) + 200;
    vips::VImage pixels = colour.cast(VIPS_FORMAT_UCHAR);
    if (bands == 4) {
      // Band 0 of `xyz` holds each pixel's x. At width 50, columns 0 to 24 get alpha 0 and columns
      // 25 to 49 get 255.
      vips::VImage alpha =
          (vips::VImage::xyz(width, height)[0] >= width / 2).ifthenelse(255, 0).cast(VIPS_FORMAT_UCHAR);
      pixels = pixels.bandjoin(alpha);
    }
    fs::path path = m_dir.path() / name;
    pixels.pngsave(path.c_str());
    return path;
  }

  // Arguments as the page's JSON arrives: parse them from text where numbers matter.
  std::string call(const std::string& name, Json args = Json::object()) {
    // A command may answer from another thread, so the call blocks on the future. That wait also
    // keeps the captured local promise alive until the answer arrives.
    std::promise<std::string> answer;
    commands::CommandCall call{name, args, [&](core::Expected<std::string> result) {
                                 // Success and failure end up in one string, which lets a test
                                 // compare either with a single EXPECT_EQ.
                                 answer.set_value(result ? *result : "error " + result.error().message);
                               }};
    EXPECT_TRUE(commands::dispatch_command(m_table, m_app, std::move(call)));
    return answer.get_future().get();
  }

  // Order matters: `m_app` is built from the shell and the runtime, and the table's initializer
  // passes `m_state` to the commands, so those members must be declared first.
  test::TempDir m_dir;
  core::FakeShell m_shell;
  core::TaskRuntime m_runtime{2};
  commands::AppHandle m_app{m_shell, m_runtime};
  PinState m_state;
  commands::CommandTable m_table = [this] {
    commands::CommandTable table;
    register_commands(table, m_state);
    return table;
  }();
};

TEST_F(Pins, PreparesAFittedJpegFlattenedOntoWhite) {
  auto pin = prepare_pinned_image(image("half.png", 50, 20, 4));
  ASSERT_TRUE(pin) << pin.error().message;
  // Scaled by 1040 / 50 = 20.8, so the height becomes 20 * 20.8 = 416.
  EXPECT_EQ(pin->width, 1040u);
  EXPECT_EQ(pin->height, 416u);
  ASSERT_TRUE(pin->data_url.starts_with("data:image/jpeg;base64,"));
  // 23 is the length of the prefix checked just above.
  auto jpeg = core::base64_decode(pin->data_url.substr(23));
  ASSERT_TRUE(jpeg);
  // libvips does not copy this buffer, so `jpeg` has to outlive `decoded`.
  vips::VImage decoded = vips::VImage::new_from_buffer(jpeg->data(), jpeg->size(), "");
  EXPECT_EQ(decoded.width(), 1040);
  EXPECT_GT(decoded.getpoint(10, 200)[0], 245);  // transparent: white
  // The opaque half keeps its grey of 200; the margin allows for JPEG loss.
  EXPECT_NEAR(decoded.getpoint(1000, 200)[0], 200, 6);
}

TEST_F(Pins, RefusesWhatItCannotPinWithItsText) {
  fs::path garbage = m_dir.path() / "bad.png";
  test::write_text(garbage, "not a png at all");
  auto bad = prepare_pinned_image(garbage);
  ASSERT_FALSE(bad);
  // Only the start is compared; the detail after the colon is left open.
  EXPECT_TRUE(bad.error().message.starts_with("Could not read image: ")) << bad.error().message;

  // One pixel over the limit is refused from the header, before anything is decoded.
  auto big = prepare_pinned_image(image("big.png", 8000, 5001, 3));
  // 8000 x 5001 makes 40,008,000 pixels, one row of 8,000 more than 8000 x 5000.
  ASSERT_FALSE(big);
  EXPECT_EQ(big.error().message, "This image is too large to pin safely.");

  EXPECT_EQ(call("pin_image", {{"path", (m_dir.path() / "missing.png").string()}}),
            "error The image to pin was not found.");
  // A folder exists but is not an image file, so it gets the same answer as a missing path.
  EXPECT_EQ(call("pin_image", {{"path", m_dir.path().string()}}), "error The image to pin was not found.");
  // The failed attempts above must not leave anything behind in the state.
  EXPECT_EQ(call("get_pinned_image"), "null");
  EXPECT_EQ(call("zoom_pin"), "error Nothing is pinned.");
}

TEST_F(Pins, PinsUnderThePointerAndShowsItAgainOnlyForTheCurrentId) {
  fs::path path = image("shot.png", 2080, 1040, 3);
  m_shell.set_cursor({1900, 20});
  ASSERT_EQ(call("pin_image", {{"path", path.string()}}), "null");
  auto events = m_shell.events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].name, "pin://show");
  Json shown = *core::parse_json(events[0].payload);
  EXPECT_EQ(shown["id"], 1);
  EXPECT_EQ(shown["width"], 1040);
  EXPECT_EQ(shown["height"], 520);
  EXPECT_TRUE(m_shell.is_visible("pin"));
  auto calls = m_shell.calls();
  // The 2080x1040 source becomes a 1040x520 picture, shown in a window half that size.
  EXPECT_NE(std::find(calls.begin(), calls.end(), "size pin 520x260 logical"), calls.end());
  // Kept inside the monitor's right and top edges.
  EXPECT_NE(std::find(calls.begin(), calls.end(), "position pin 1400,0 physical"), calls.end());

  ASSERT_EQ(call("pin_image", {{"path", path.string()}}), "null");
  EXPECT_EQ((*core::parse_json(call("get_pinned_image")))["id"], 2);
  // Hidden by hand so that the effect of each `pin_ready` below can be seen.
  ASSERT_TRUE(m_shell.hide_window("pin"));
  // Id 1 was replaced by the second pin. A late answer for it succeeds but must not show the
  // window; a null id behaves the same.
  EXPECT_EQ(call("pin_ready", *core::parse_json(R"({"id":1})")), "null");
  EXPECT_FALSE(m_shell.is_visible("pin"));
  EXPECT_EQ(call("pin_ready", {{"id", nullptr}}), "null");
  EXPECT_FALSE(m_shell.is_visible("pin"));
  EXPECT_EQ(call("pin_ready", *core::parse_json(R"({"id":2})")), "null");
  EXPECT_TRUE(m_shell.is_visible("pin"));
  EXPECT_EQ(call("pin_ready", *core::parse_json(R"({"id":-1})")),
            "error invalid args `id` for command `pin_ready`: invalid value: integer `-1`, expected u64");

  // Zoom toggles, and the answer tells whether it is now on.
  EXPECT_EQ(call("zoom_pin"), "true");
  EXPECT_EQ(call("zoom_pin"), "false");
  EXPECT_EQ(call("close_pin"), "null");
  EXPECT_FALSE(m_shell.is_visible("pin"));
  // Closing hides the window but keeps the picture and its id.
  EXPECT_EQ((*core::parse_json(call("get_pinned_image")))["id"], 2);
}

}  // namespace
}  // namespace pins

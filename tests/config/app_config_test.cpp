/*
 * Pins the window table and the identity that the config functions return, so that a changed
 * label, size or flag fails a test. The window tests call config::app_configuration() and read
 * window_set, some by index and some in a loop. The checks by index rely on the order that the
 * first test fixes: 0 is main, 3 the recorder and 5 the editor. The last test covers the version,
 * the identifier and what the version parser refuses.
 */
#include "config/app_config.hpp"

#include <gtest/gtest.h>

namespace {

TEST(WindowSet, HoldsTheSixWindowsInOrder) {
  auto configuration = config::app_configuration();
  std::vector<std::string> labels, titles, urls;
  for (const auto& spec : configuration.window_set) {
    labels.push_back(spec.label);
    titles.push_back(spec.title);
    urls.push_back(spec.url);
  }
  EXPECT_EQ(labels, (std::vector<std::string>{"main", "radial", "capture", "recorder", "pin", "editor"}));
  EXPECT_EQ(titles, (std::vector<std::string>{"Kelto", "Kelto Radial", "Kelto Capture", "Kelto Recorder", "Kelto Pin",
                                              "Kelto Editor"}));
  EXPECT_EQ(urls[0], "index.html?view=main");
  EXPECT_EQ(urls[5], "index.html?view=editor");
}

TEST(WindowSet, SizesAndAttributes) {
  // A local copy, so the references taken from it below stay valid until the test ends.
  auto set = config::app_configuration().window_set;
  auto& main = set[0];
  EXPECT_EQ(main.width, 1080);
  EXPECT_EQ(main.height, 720);
  EXPECT_EQ(main.min_width, 900);
  EXPECT_EQ(main.min_height, 620);
  EXPECT_TRUE(main.visible && main.decorations && main.resizable && main.centered && !main.skip_taskbar);

  auto& radial = set[1];
  EXPECT_EQ(radial.width, 760);
  EXPECT_TRUE(radial.popup && radial.transparent && radial.always_on_top && radial.skip_taskbar);
  // The or-chain demands that all four flags are off; a failure doesn't say which one was on.
  EXPECT_FALSE(radial.visible || radial.resizable || radial.decorations || radial.focused);

  for (std::size_t i : {2u, 3u, 4u, 5u}) EXPECT_FALSE(set[i].visible) << set[i].label;
  EXPECT_FALSE(set[2].resizable || set[3].resizable);
  EXPECT_TRUE(set[3].transparent);
  EXPECT_FALSE(set[2].transparent || set[4].transparent);
  EXPECT_EQ(set[4].min_width, 120);
  EXPECT_EQ(set[4].min_height, 80);
  EXPECT_EQ(set[5].min_width, 820);
  EXPECT_EQ(set[5].min_height, 580);
  EXPECT_TRUE(set[5].decorations && !set[5].skip_taskbar);
}

// The ring and the overlay must come up at once; the pin and the recorder bar get everything
// they show from the back end again, the editor keeps marks not yet saved.
TEST(WindowSet, PagesOfTheRarelyUsedWindowsLoadWhenShown) {
  std::vector<std::string> at_start, released;
  for (const auto& spec : config::app_configuration().window_set) {
    // The loop keeps the order of window_set, so the expected lists also depend on it.
    if (spec.page_at_start) at_start.push_back(spec.label);
    if (spec.release_hidden_page) released.push_back(spec.label);
  }
  EXPECT_EQ(at_start, (std::vector<std::string>{"main", "radial", "capture"}));
  EXPECT_EQ(released, (std::vector<std::string>{"recorder", "pin"}));
}

TEST(Identity, VersionAndDescription) {
  auto identity = config::app_identity();
  EXPECT_EQ(identity.version, (config::Version{0, 1, 16}));
  EXPECT_EQ(identity.description.size(), 57u);
  EXPECT_EQ(config::app_configuration().identifier, "app.vam.kelto");
  // A version needs exactly three numbers: "0.1" lacks one, "0.01.2" has a leading zero and
  // "1.2.3-rc" carries a suffix.
  EXPECT_FALSE(config::parse_version("0.1"));
  EXPECT_FALSE(config::parse_version("0.01.2"));
  EXPECT_FALSE(config::parse_version("1.2.3-rc"));
}

}  // namespace

/*
 * Covers the result card from its data to its window. The first tests check the pure steps: the
 * name and kind taken from a path, the address that carries them to the page, and the position on
 * a monitor. The ShowResultCard tests then open cards on a fake shell and use the task runtime's
 * wait_idle() to let their time run out before looking at what was closed.
 */
#include "capture/result_card.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>

#include "core/encoding.hpp"
#include "core/fake_shell.hpp"

namespace {

using namespace std::chrono_literals;

TEST(ResultCardInfo, NamesTheFileAndTellsVideosFromImages) {
  struct Case {
    std::string path;
    const char* name;
    const char* kind;
  };
  // Only the last extension decides the kind, in either letter case, so "poster.mkv.png" is an
  // image, as is a file without an extension. A path with no file name, or with one that is not
  // valid UTF-8, shows "Kelto" instead, yet the kind still follows the extension and the path
  // keeps its bytes.
  for (const Case& c : {
           Case{"/home/u/Pictures/Kelto/Kelto-20250314-093005.png", "Kelto-20250314-093005.png", "image"},
           Case{"/v/CLIP.MP4", "CLIP.MP4", "video"},
           Case{"/v/take.webm", "take.webm", "video"},
           Case{"/v/poster.mkv.png", "poster.mkv.png", "image"},
           Case{"/v/README", "README", "image"},
           Case{"/", "Kelto", "image"},
           Case{"/v/\xff\xfe.mp4", "Kelto", "video"},
       }) {
    capture::ResultCardInfo info = capture::result_card_info(c.path);
    EXPECT_EQ(info.path, c.path);
    EXPECT_EQ(info.name, c.name) << c.path;
    EXPECT_EQ(info.kind, c.kind) << c.path;
    EXPECT_EQ(info.ttl_ms, 8000u);
  }
}

TEST(ResultCardInfo, TheAddressCarriesTheFourMembersInOrderAsHex) {
  std::string url = capture::result_card_url(capture::result_card_info("/tmp/ünïcode shot.png"));
  const std::string prefix = "index.html?view=result-card&info=";
  ASSERT_TRUE(url.starts_with(prefix));
  std::string hex = url.substr(prefix.size());
  // Hex digits keep spaces, quotes and non-ASCII bytes out of the query string.
  EXPECT_TRUE(std::all_of(hex.begin(), hex.end(), [](char c) { return std::isxdigit(c) && !std::isupper(c); }));
  auto bytes = core::hex_decode(hex);
  ASSERT_TRUE(bytes);
  std::string json(bytes->begin(), bytes->end());
  EXPECT_EQ(json, R"({"path":"/tmp/ünïcode shot.png","name":"ünïcode shot.png","kind":"image","ttlMs":8000})");
}

TEST(ResultCardPosition, SitsAtTheBottomRightOfThePrimaryMonitor) {
  struct Case {
    core::Monitor monitor;
    std::optional<core::Point> expected;
  };
  // The card is 392 by 108, as the window test below shows, so 1920 - 392 - 26 = 1502 and 1080 -
  // 108 - 26 = 946. Monitor sizes are divided by the scale first: 3840 at 2.0 gives the same point
  // as 1920 at 1.0. On "narrow" the sum would be negative and 12 is used instead; on "right" the
  // monitor's own left edge is added, 1920 + 1502 = 3422. A scale of 0 gives no position.
  for (const Case& c : {
           Case{{"a", 0, 0, 1920, 1080, 1.0}, core::Point{1502, 946}},
           Case{{"b", 0, 0, 3840, 2160, 2.0}, core::Point{1502, 946}},
           Case{{"narrow", 0, 0, 400, 100, 1.0}, core::Point{12, 12}},
           Case{{"right", 1920, 0, 1920, 1080, 1.0}, core::Point{3422, 946}},
           Case{{"broken", 0, 0, 1920, 1080, 0.0}, std::nullopt},
       }) {
    auto position = capture::result_card_position(c.monitor);
    // Once both are known to agree, testing position alone is enough before c.expected is
    // dereferenced.
    ASSERT_EQ(position.has_value(), c.expected.has_value()) << c.monitor.name;
    if (position) {
      EXPECT_EQ(position->x, c.expected->x) << c.monitor.name;
      EXPECT_EQ(position->y, c.expected->y) << c.monitor.name;
    }
  }
}

class ShowResultCard : public testing::Test {
 protected:
  // Lists the labels of the windows created so far, in order. "create " is 7 characters long, so
  // in "create abc 1" the next space is at 10 and the label is the 10 - 7 = 3 characters from 7.
  std::vector<std::string> created() const {
    std::vector<std::string> labels;
    for (const std::string& call : m_shell.calls()) {
      if (call.starts_with("create ")) labels.push_back(call.substr(7, call.find(' ', 7) - 7));
    }
    return labels;
  }

  core::FakeShell m_shell;
  // Declared after m_shell so that it is destroyed first, while the shell its expiry jobs use
  // still exists.
  core::TaskRuntime m_runtime{2};
};

TEST_F(ShowResultCard, OpensAWindowOfItsOwnAndClosesItWhenItsTimeIsUp) {
  ASSERT_TRUE(capture::show_result_card(m_shell, m_runtime, "/tmp/a.png", 50ms));
  auto labels = created();
  ASSERT_EQ(labels.size(), 1u);
  EXPECT_TRUE(std::regex_match(labels[0], std::regex("result-[0-9a-f]{32}")));
  EXPECT_TRUE(m_shell.is_visible(labels[0]));
  EXPECT_EQ(m_shell.window_title(labels[0]).value(), "Kelto");
  auto position = m_shell.outer_position(labels[0]).value();
  EXPECT_EQ(position.x, 1502);
  EXPECT_EQ(position.y, 946);
  EXPECT_EQ(m_shell.outer_size(labels[0]).value().width, 392);
  EXPECT_EQ(m_shell.outer_size(labels[0]).value().height, 108);

  // Returns once the expiry job has run; the checks above need the card still open.
  m_runtime.wait_idle();
  EXPECT_FALSE(m_shell.has_window(labels[0]));
}

TEST_F(ShowResultCard, TwoResultsOpenTwoCards) {
  ASSERT_TRUE(capture::show_result_card(m_shell, m_runtime, "/tmp/a.png", 50ms));
  ASSERT_TRUE(capture::show_result_card(m_shell, m_runtime, "/tmp/b.mp4", 50ms));
  auto labels = created();
  ASSERT_EQ(labels.size(), 2u);
  EXPECT_NE(labels[0], labels[1]);
  m_runtime.wait_idle();
  EXPECT_FALSE(m_shell.has_window(labels[0]));
  EXPECT_FALSE(m_shell.has_window(labels[1]));
}

TEST_F(ShowResultCard, ACardClosedOrHiddenBeforeItsTimeIsLeftAlone) {
  ASSERT_TRUE(capture::show_result_card(m_shell, m_runtime, "/tmp/a.png", 100ms));
  ASSERT_TRUE(capture::show_result_card(m_shell, m_runtime, "/tmp/b.png", 100ms));
  auto labels = created();
  ASSERT_TRUE(m_shell.close_window(labels[0]));
  ASSERT_TRUE(m_shell.hide_window(labels[1]));
  m_runtime.wait_idle();
  auto calls = m_shell.calls();
  // The one close is the test's own call. Expiry adds none for a card already gone, and a hidden
  // card keeps its window.
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "close " + labels[0]), 1);
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "close " + labels[1]), 0);
  EXPECT_TRUE(m_shell.has_window(labels[1]));
}

TEST_F(ShowResultCard, AWindowThatCannotBeMadeIsTheError) {
  m_shell.fail_operation("create", "no more windows");
  // Had an expiry been started, wait_idle() below would be held up for these 10 seconds.
  auto shown = capture::show_result_card(m_shell, m_runtime, "/tmp/a.png", 10s);
  ASSERT_FALSE(shown);
  EXPECT_EQ(shown.error().message, "no more windows");
  // No expiry thread was started, so nothing is left to wait for.
  m_runtime.wait_idle();
}

}  // namespace

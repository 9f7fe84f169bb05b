/*
 * Checks where the ring window is placed, how opening and closing it change the stored ring state,
 * and what comes back when a step fails. The placement tests work on points and monitor lists
 * alone. The others open the ring through a fake shell and then compare its recorded calls and
 * events with the slots of the ring state. The dragging flag links opening and closing: a ring
 * opened by a gesture survives stand_down_ring and goes away only with hide_ring.
 */
#include "ring/radial_window.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "core/fake_shell.hpp"
#include "files/inspection.hpp"
#include "support/temp_dir.hpp"

namespace {

// The point and the expected position are in logical pixels, while the monitors are given in
// physical ones with their scale.
struct PlacementCase {
  std::string name;
  core::Point point;
  std::vector<core::Monitor> monitors;
  core::Point expected;
};

void PrintTo(const PlacementCase& c, std::ostream* out) { *out << c.name; }

class Placement : public testing::TestWithParam<PlacementCase> {};

TEST_P(Placement, ClampsIntoTheMonitorThatHoldsThePoint) {
  const PlacementCase& c = GetParam();
  // Half of the 760 pixel window is taken off the point, then the result is kept inside the
  // monitor. (1900, 1060) gives (1520, 680), which is pulled back to 1920 - 760 = 1160 and 1080 -
  // 760 = 320.
  core::Point at = ring::radial_position_at(c.point, c.monitors);
  EXPECT_DOUBLE_EQ(at.x, c.expected.x);
  EXPECT_DOUBLE_EQ(at.y, c.expected.y);
}

const core::Monitor kFullHd{"a", 0, 0, 1920, 1080, 1.0};

// The left edge wins when the window is wider than the monitor: 700 - 760 would be -60, but the
// expected x is 0. On the monitor left of the origin, -100 - 380 = -480 is limited to 0 - 760 =
// -760. With no monitor under the point nothing is clamped, so 5000 becomes 4620 and 100 becomes
// -280.
INSTANTIATE_TEST_SUITE_P(
    Ring, Placement,
    testing::Values(
        PlacementCase{"NearTheTopLeftCorner", {100, 100}, {kFullHd}, {0, 0}},
        PlacementCase{"NearTheBottomRightCorner", {1900, 1060}, {kFullHd}, {1160, 320}},
        PlacementCase{"InTheMiddle", {960, 540}, {kFullHd}, {580, 160}},
        PlacementCase{"OnTheFarEdgeInclusive", {1920, 1080}, {kFullHd}, {1160, 320}},
        PlacementCase{"NarrowMonitorPutsItAtTheLeftEdge", {350, 500}, {{"n", 0, 0, 700, 1080, 1.0}}, {0, 120}},
        PlacementCase{"NegativeOrigin", {-100, 500}, {kFullHd, {"l", -1920, 0, 1920, 1080, 1.0}}, {-760, 120}},
        PlacementCase{"ScaleTwoMeasuredInLogicalPixels", {1900, 1060}, {{"hi", 0, 0, 3840, 2160, 2.0}}, {1160, 320}},
        PlacementCase{
            "SharedEdgeBelongsToTheFirst", {1920, 100}, {kFullHd, {"b", 1920, 0, 1920, 1080, 1.0}}, {1160, 0}},
        PlacementCase{"OutsideEveryMonitorIsUnclamped", {5000, 5000}, {kFullHd}, {4620, 4620}},
        PlacementCase{"NoMonitorAtAll", {100, 100}, {}, {-280, -280}}),
    [](const testing::TestParamInfo<PlacementCase>& info) { return info.param.name; });

TEST(Placement, CentresOnTheMonitorWhereverItSits) {
  // 3840x2160 at scale 2 is 1920x1080 logical, so the margins are (1920 - 760) / 2 = 580 and (1080
  // - 760) / 2 = 160.
  core::Point hidpi = ring::radial_position_centred({"p", 0, 0, 3840, 2160, 2.0});
  EXPECT_DOUBLE_EQ(hidpi.x, 580);
  EXPECT_DOUBLE_EQ(hidpi.y, 160);
  // X11's primary monitor need not be the one at the root window's origin.
  core::Point right = ring::radial_position_centred({"p", 1920, 200, 1920, 1080, 1.0});
  // The same margins added to the monitor's origin: 1920 + 580 and 200 + 160.
  EXPECT_DOUBLE_EQ(right.x, 2500);
  EXPECT_DOUBLE_EQ(right.y, 360);
}

TEST(ScaleText, ShortestFormThatReadsBack) {
  EXPECT_EQ(ring::scale_text(1.0), "1");
  EXPECT_EQ(ring::scale_text(1.25), "1.25");
  EXPECT_EQ(ring::scale_text(1.5), "1.5");
  EXPECT_EQ(ring::scale_text(2.0), "2");
  // A third takes sixteen digits before the text reads back as the same double; fewer would give a
  // neighbouring value.
  EXPECT_EQ(ring::scale_text(1.0 / 3), "0.3333333333333333");
}

class RadialWindow : public testing::Test {
 protected:
  // Writes a real file, because describe_files looks at the disk.
  std::string file(const std::string& name) {
    auto path = m_dir.path() / name;
    std::ofstream(path) << "some text";
    return path.string();
  }
  std::vector<std::string> calls_to_radial() {
    std::vector<std::string> out;
    for (const std::string& call : m_shell.calls()) {
      // Keeps the calls that name the ring window, so calls made to the main window do not disturb
      // the comparison.
      if (call.find(" radial") != std::string::npos) out.push_back(call);
    }
    return out;
  }
  std::vector<std::string> event_names() {
    std::vector<std::string> out;
    for (const auto& event : m_shell.events()) out.push_back(event.name);
    return out;
  }
  core::Expected<ring::RadialContext> show(std::vector<std::string> files, std::string mode,
                                           std::optional<core::Point> point, bool dragging) {
    return ring::show_radial_at(m_shell, m_state, files::describe_files, std::move(files), std::move(mode), point,
                                dragging, [this](std::string_view line) { m_lines.emplace_back(line); });
  }

  test::TempDir m_dir;
  core::FakeShell m_shell{{{"main", true}, {"radial", false}}, {{"p", 0, 0, 3840, 2160, 2.0}}};
  ring::RingState m_state;
  std::vector<std::string> m_lines;
};

TEST_F(RadialWindow, APageOpeningIsCentredFocusedAndAnnounced) {
  std::string note = file("note.txt");
  std::string missing = (m_dir.path() / "gone.txt").string();
  auto context = show({note, m_dir.path().string(), missing}, "actions", std::nullopt, false);
  ASSERT_TRUE(context) << context.error().message;
  // All three paths stay in the list, but only the regular file gets an info entry; the folder and
  // the missing path are left out without an error.
  EXPECT_EQ(context->files.size(), 3u);
  ASSERT_EQ(context->file_info.size(), 1u);
  EXPECT_EQ(context->file_info[0].path, note);
  EXPECT_EQ(calls_to_radial(), (std::vector<std::string>{"position radial 580,160 logical", "show radial",
                                                         "focus radial", "focus-page radial"}));
  // The logged position is physical: 580,160 logical times the scale of 2.
  EXPECT_EQ(m_lines, std::vector<std::string>{"kelto: radial window after show: title=Kelto visible=true "
                                              "position=1160,320 size=0x0 scale=2"});
  ASSERT_EQ(event_names(), std::vector<std::string>{"radial://show"});
  // The page must receive the same context that the caller gets back.
  EXPECT_EQ(m_shell.events()[0].payload, core::to_compact(core::to_json(*context)));
  EXPECT_EQ(*m_state.radial_files.copy(), context->files);
  EXPECT_FALSE(*m_state.dragging.copy());
}

TEST_F(RadialWindow, AGestureOpeningIsNotFocusedAndOnlyHideClearsItsDragging) {
  ASSERT_TRUE(show({}, "tools", core::Point{100, 100}, true));
  // Neither focus call appears, since taking the focus would disturb the drag in progress. The
  // position is 0,0 because 100 - 380 falls below the monitor's edge.
  EXPECT_EQ(calls_to_radial(), (std::vector<std::string>{"position radial 0,0 logical", "show radial"}));
  ring::stand_down_ring(m_shell, m_state);
  EXPECT_TRUE(m_shell.is_visible("radial"));
  EXPECT_TRUE(*m_state.dragging.copy());
  // Its context is known only from the show event: no files are stored.
  EXPECT_FALSE(ring::current_radial_context(m_state, files::describe_files)->has_value());

  ring::hide_ring(m_shell, m_state);
  EXPECT_FALSE(m_shell.is_visible("radial"));
  EXPECT_FALSE(*m_state.dragging.copy());
  ASSERT_TRUE(show({file("a.txt")}, "actions", std::nullopt, false));
  // This ring was opened without dragging, so standing down does hide it.
  ring::stand_down_ring(m_shell, m_state);
  EXPECT_FALSE(m_shell.is_visible("radial"));
}

TEST_F(RadialWindow, TheContextIsInspectedAfreshOnEveryRequest) {
  // The outer result tells of a failure, the inner optional of there being no files; an empty
  // state is a success without a context.
  EXPECT_FALSE(ring::current_radial_context(m_state, files::describe_files)->has_value());
  std::string note = file("note.txt");
  ASSERT_TRUE(show({note}, "formats", std::nullopt, false));
  // Removing the file between the two calls shows that the info is rebuilt: the path remains, its
  // entry is gone.
  std::filesystem::remove(note);
  auto context = ring::current_radial_context(m_state, files::describe_files);
  ASSERT_TRUE(context && context->has_value());
  EXPECT_EQ((*context)->files, std::vector<std::string>{note});
  EXPECT_TRUE((*context)->file_info.empty());
  EXPECT_EQ((*context)->mode, "formats");
  EXPECT_FALSE((*context)->dragging);
}

TEST_F(RadialWindow, WithoutARingWindowTheSlotsAreWrittenButNothingShows) {
  core::FakeShell shell({{"main", true}}, {{"p", 0, 0, 1920, 1080, 1.0}});
  auto context = ring::show_radial_at(shell, m_state, files::describe_files, {"/x"}, "tools", std::nullopt, false,
                                      [](std::string_view) {});
  ASSERT_FALSE(context);
  EXPECT_EQ(context.error().message, "Radial window is unavailable.");
  // The slots are written before the window is looked for, so they keep the new values although
  // the opening fails.
  EXPECT_EQ(*m_state.radial_files.copy(), std::vector<std::string>{"/x"});
  EXPECT_EQ(*m_state.ring_mode.copy(), "tools");
  EXPECT_TRUE(shell.events().empty());
  // Hiding a ring that does not exist still clears the flag.
  m_state.dragging.replace(true).value();
  ring::hide_ring(shell, m_state);
  EXPECT_FALSE(*m_state.dragging.copy());
}

TEST_F(RadialWindow, FailuresOfTheShellAndOfTheMonitorsAreReplies) {
  core::FakeShell no_monitor({{"radial", false}}, {});
  auto unplaced = ring::show_radial_at(no_monitor, m_state, files::describe_files, {"/x"}, "actions", std::nullopt,
                                       false, [](std::string_view) {});
  ASSERT_FALSE(unplaced);
  EXPECT_EQ(unplaced.error().message, "No monitor found.");
  // Placement is worked out before the slots are touched, so a missing monitor leaves them as they
  // were, unlike a missing window.
  EXPECT_TRUE(m_state.radial_files.copy()->empty());

  m_shell.fail_operation("show", "the display went away");
  auto unshown = show({"/x"}, "actions", std::nullopt, false);
  ASSERT_FALSE(unshown);
  EXPECT_EQ(unshown.error().message, "the display went away");
  // The after-show line is logged only once show has succeeded.
  EXPECT_TRUE(m_lines.empty());
}

TEST_F(RadialWindow, APoisonedSlotIsAnsweredAndTheEarlierSlotsStayWritten) {
  try {
    // Leaving the block by an exception while the guard is held is what poisons the lock.
    auto guard = m_state.ring_mode.lock();
    throw std::runtime_error("a holder failed");
  } catch (const std::runtime_error&) {
  }
  auto context = show({"/x"}, "actions", std::nullopt, false);
  ASSERT_FALSE(context);
  EXPECT_EQ(context.error().message, "poisoned lock: another task failed inside");
  // The files slot is written before the mode slot, so it already holds the new path when the
  // poisoned one stops the opening, and nothing is rolled back.
  EXPECT_EQ(*m_state.radial_files.copy(), std::vector<std::string>{"/x"});
  EXPECT_FALSE(m_shell.is_visible("radial"));
  auto read = ring::current_radial_context(m_state, files::describe_files);
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error().message, "poisoned lock: another task failed inside");
}

}  // namespace

/*
 * Drives the ring's gesture code from a script instead of real input: a probe supplies one mouse
 * and keyboard reading per poll turn, and a fake shell records the events and window calls that
 * follow. Each table case starts with fresh state, feeds its turns in order through
 * run_gesture_turn, then compares log lines, events, pauses and the final mode. Separate tests
 * cover the foreground query, the place where the ring opens and the conversion from physical to
 * logical pixels.
 */
#include "ring/gesture_watcher.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/fake_shell.hpp"

namespace {

// One poll turn as the probe reports it.
struct Turn {
  bool left = false;
  bool right = false;
  int x = 0;
  int y = 0;
  bool shift = false;
  bool alt = false;
  // Whether the window in use is ours.
  bool own = false;
  bool swapped = false;
  // Used for both axes; a case sets it to 2 or 10 to see how a small or large system value is
  // treated.
  int threshold = 8;
  // The ring switch as the settings command sets it just before this turn.
  std::optional<bool> ring_on;
};

// Answers every query from the one turn held here, so a test has to assign turn before each
// run_gesture_turn call.
class ScriptedProbe : public platform::InputProbe {
 public:
  Turn turn;
  int foreground_queries = 0;

  bool buttons_swapped() override { return turn.swapped; }
  platform::PointerReading pointer() override { return {turn.x, turn.y, turn.left, turn.right}; }
  platform::ModifierKeys modifier_keys() override { return {turn.shift, turn.alt}; }
  platform::DragThreshold drag_threshold() override { return {turn.threshold, turn.threshold}; }
  bool foreground_is_own() override {
    // Counted because the query is expected once per press, not once per poll.
    ++foreground_queries;
    return turn.own;
  }
};

constexpr const char* kInside = "kelto: press started inside Kelto itself, ignoring this gesture";
constexpr const char* kOff = "kelto: drag ring is disabled in settings, ignoring the gesture";

// Empty lines or events are an expectation in themselves: the case then demands that nothing was
// logged or sent. Only pauses treats empty as no expectation.
struct Case {
  std::string name;
  std::vector<Turn> turns;
  // The notices and the armed or failed lines (the coordinate and after-show lines are left out).
  std::vector<std::string> lines;
  // "name payload" of every event.
  std::vector<std::string> events;
  std::vector<int> pauses;  // empty: not checked
  // Cases that never try to arm end with this value, so it also fixes the mode a fresh RingState
  // starts in.
  std::string final_mode = "actions";
  // When false, the fake shell has only the main window and opening the ring must fail.
  bool radial_window = true;
};

// Test names stand for the cases in the test list.
void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

// The template is taken by value, so shift, alt and the like can be reused from case to case; only
// the left button and the position are overwritten.
Turn down(int x, int y, Turn with = {}) {
  with.left = true;
  with.x = x;
  with.y = y;
  return with;
}
// Clears both buttons, so it also ends a gesture made with the right one. A bare up() puts the
// pointer back at (0, 0) with Shift and Alt released.
Turn up(Turn with = {}) {
  with.left = with.right = false;
  return with;
}

// Events are compared as whole strings, so the key order and the spacing of the JSON matter as
// well as the values.
const std::string kShow = R"(radial://show {"files":[],"fileInfo":[],"mode":"formats","dragging":true})";
const std::string kShowTools = R"(radial://show {"files":[],"fileInfo":[],"mode":"tools","dragging":true})";
const std::string kDragEnd = "radial://dragend null";

// Prints the same numbers for logical and physical because the table's only monitor sits at the
// origin with scale 1.
std::string armed(const char* mode, int x, int y, int threshold = 8) {
  return "kelto: armed " + std::string(mode) + " ring at logical (" + std::to_string(x) + ", " + std::to_string(y) +
         ") from physical (" + std::to_string(x) + ", " + std::to_string(y) + ") with threshold " +
         std::to_string(threshold) + "x" + std::to_string(threshold);
}

// Arming needs more movement than the threshold on at least one axis, measured from the press.
// From (100, 100) with threshold 8, (108, 92) is exactly 8 away on both axes and does not arm,
// while (109, 100) is 9 away and does. A system threshold of 2 is raised to 4, so from (0, 0) the
// point (4, 4) is not enough but (5, 0) is; 10 is used as it stands.
std::vector<Case> cases() {
  // Shift need not be down at the press: with the press at (0, 0) and the pointer resting at (300,
  // 200), the turn that first reports Shift arms at once.
  Turn shift{.shift = true};
  // Alt selects the tools ring and its absence the formats ring, both when arming and, while Shift
  // stays held, after it.
  Turn shift_alt{.shift = true, .alt = true};
  // Alt without Shift, for turns in which an armed ring must keep its mode.
  Turn alt{.alt = true};
  // The pauses are 33 with the ring on and 250 with it off, but an armed gesture keeps 33 until
  // its release even if the switch goes off meanwhile. In the last case the failed opening is
  // logged once and not tried again; the next turn, with Alt, still changes the stored mode to
  // tools, yet no event is sent.
  return {
      {"WithoutShiftNeverArms", {down(0, 0), down(500, 500), down(1900, 1000), up()}, {}, {}, {33, 33, 33, 33}},
      {"ExactlyTheThresholdDoesNotArmOneMoreDoes",
       {down(100, 100, shift), down(108, 92, shift), down(109, 100, shift), down(300, 300, shift)},
       {armed("formats", 109, 100)},
       {kShow},
       {33, 33, 33, 33},
       "formats"},
      {"EitherAxisAloneArms",
       {down(100, 100, shift), down(100, 109, shift)},
       {armed("formats", 100, 109)},
       {kShow},
       {},
       "formats"},
      {"ASmallSystemThresholdCountsAsFour",
       {down(0, 0, Turn{.shift = true, .threshold = 2}), down(4, 4, Turn{.shift = true, .threshold = 2}),
        down(5, 0, Turn{.shift = true, .threshold = 2})},
       {armed("formats", 5, 0, 4)},
       {kShow},
       {},
       "formats"},
      {"ALargeSystemThresholdIsUsedUnchanged",
       {down(0, 0, Turn{.shift = true, .threshold = 10}), down(10, 0, Turn{.shift = true, .threshold = 10}),
        down(11, 0, Turn{.shift = true, .threshold = 10})},
       {armed("formats", 11, 0, 10)},
       {kShow},
       {},
       "formats"},
      {"ShiftPressedLateArmsInThatTurn",
       {down(0, 0), down(300, 200), down(300, 200), down(300, 200, shift)},
       {armed("formats", 300, 200)},
       {kShow},
       {},
       "formats"},
      {"AltAtTheMomentOfArmingOpensTheTools",
       {down(0, 0, shift_alt), down(50, 0, shift_alt)},
       {armed("tools", 50, 0)},
       {kShowTools},
       {},
       "tools"},
      {"APressInsideIsIgnoredWhereverItGoesWithOneNotice",
       {down(0, 0, Turn{.shift = true, .own = true}), down(500, 500, shift), down(900, 900, shift), up(),
        down(0, 0, Turn{.own = true}), down(300, 0, shift), up(),
        // A press from elsewhere that is handled clears the notice.
        down(0, 0), up(), down(0, 0, Turn{.own = true}), up()},
       {kInside, kInside},
       {},
       {33, 33, 33, 33, 33, 33, 33, 33, 33, 33, 33}},
      {"SwappedButtonsOnlyTheRightButtonStartsGestures",
       {down(0, 0, Turn{.shift = true, .swapped = true}), down(400, 0, Turn{.shift = true, .swapped = true}), up(),
        Turn{.right = true, .x = 0, .y = 0, .shift = true, .swapped = true},
        Turn{.right = true, .x = 400, .y = 0, .shift = true, .swapped = true}},
       {armed("formats", 400, 0)},
       {kShow},
       {},
       "formats"},
      {"WithoutSwappingTheRightButtonStartsNothing",
       {Turn{.right = true, .x = 0, .y = 0, .shift = true}, Turn{.right = true, .x = 400, .y = 0, .shift = true}},
       {},
       {}},
      {"AltSwitchesTheModeOnlyWithShiftHeld",
       {down(0, 0, shift), down(20, 0, shift),  // armed, formats
        down(20, 0, shift_alt),                 // tools
        down(20, 0, shift_alt),                 // unchanged
        down(20, 0),                            // Alt up without Shift: not taken up
        down(20, 0, alt),                       // Alt down again without Shift
        down(20, 0),                            // and up again
        down(20, 0, shift),                     // Shift: formats differs from the tools set last
        up()},
       {armed("formats", 20, 0)},
       {kShow, R"(radial://mode "tools")", R"(radial://mode "formats")", kDragEnd},
       {},
       "formats"},
      {"SwitchingTheRingOffWhileArmedDoesNotDisarm",
       {down(0, 0, shift), down(20, 0, shift), down(20, 0, Turn{.shift = true, .alt = true, .ring_on = false}), up(),
        down(0, 0, shift), down(40, 0, shift), up()},
       {armed("formats", 20, 0), kOff},
       {kShow, R"(radial://mode "tools")", kDragEnd},
       {33, 33, 33, 250, 250, 250, 250},
       "tools"},
      {"OneDragEndPerRelease",
       {down(0, 0, shift), down(20, 0, shift), down(30, 0), up(), up(), down(0, 0), up()},
       {armed("formats", 20, 0)},
       {kShow, kDragEnd},
       {},
       "formats"},
      {"WithTheRingOffTheNoticeComesOnceUntilAPressIsHandledWithItOn",
       {down(0, 0, Turn{.shift = true, .ring_on = false}), down(300, 0, shift), up(), down(0, 0, shift),
        down(300, 0, shift), up(), down(0, 0, Turn{.ring_on = true}), up(), down(0, 0, Turn{.ring_on = false}), up()},
       {kOff, kOff},
       {},
       {250, 250, 250, 250, 250, 250, 33, 33, 250, 250}},
      {"WithoutARingWindowArmingFailsAndTheReleaseSendsNothing",
       {down(0, 0, shift), down(20, 0, shift), down(20, 0, shift_alt), up()},
       {"kelto: could not open the formats ring: Radial window is unavailable."},
       {},
       {},
       "tools",
       false},
  };
}

class GestureTable : public testing::TestWithParam<Case> {};

// Plays one case from first turn to last and checks the results only afterwards, so a mismatch
// shows the whole sequence and not just the turn that went wrong.
TEST_P(GestureTable, FollowsTheScript) {
  const Case& c = GetParam();
  std::vector<std::pair<std::string, bool>> windows = {{"main", true}};
  if (c.radial_window) windows.emplace_back("radial", false);
  // Scale 1 at the origin keeps physical and logical coordinates equal, which armed() relies on.
  core::FakeShell shell(windows, {core::Monitor{"fake-0", 0, 0, 1920, 1080, 1.0}});
  ring::RingState state;
  ScriptedProbe probe;
  std::vector<std::string> lines;
  ring::GestureWatcher watcher{
      shell, state, probe, [&](std::string_view line) {
        // The coordinate line has its own checks in PointToLogical, so the table can stay with the
        // lines that tell whether a gesture was taken up.
        if (!line.starts_with("kelto: ring coords") && !line.starts_with("kelto: radial window after show")) {
          lines.emplace_back(line);
        }
      }};
  // One gesture state serves the whole script, because a later turn is judged by where and how an
  // earlier press began.
  ring::RingGestureState gesture;
  std::vector<int> pauses;
  for (const Turn& turn : c.turns) {
    // Set before the turn runs, so that turn already sees it. A turn without a value leaves the
    // switch alone: one false lasts until a later turn says true.
    if (turn.ring_on) state.drag_enabled.store(*turn.ring_on);
    probe.turn = turn;
    pauses.push_back(static_cast<int>(ring::run_gesture_turn(gesture, watcher).count()));
  }
  EXPECT_EQ(lines, c.lines);
  std::vector<std::string> events;
  for (const auto& event : shell.events()) events.push_back(event.name + " " + event.payload);
  EXPECT_EQ(events, c.events);
  if (!c.pauses.empty()) {
    EXPECT_EQ(pauses, c.pauses);
  }
  EXPECT_EQ(*state.ring_mode.copy(), c.final_mode);
  // The watcher never hides the ring, and never focuses it in the middle of a drag.
  for (const std::string& call : shell.calls()) {
    EXPECT_NE(call, "hide radial");
    EXPECT_NE(call, "focus radial");
  }
}

// The case names become part of the test names, so gtest needs them to be unique and free of
// spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(Ring, GestureTable, testing::ValuesIn(cases()),
                         [](const testing::TestParamInfo<Case>& info) { return info.param.name; });

// The five turns contain two press edges, the first down and the one after the release, hence two
// queries. The two turns that merely hold the button add none.
TEST(GestureWatcher, AsksWhoseWindowIsInUseAtThePressEdgeOnly) {
  core::FakeShell shell;
  ring::RingState state;
  ScriptedProbe probe;
  ring::GestureWatcher watcher{shell, state, probe, [](std::string_view) {}};
  ring::RingGestureState gesture;
  for (Turn turn : {down(0, 0), down(10, 0), down(20, 0), up(), down(0, 0)}) {
    probe.turn = turn;
    ring::run_gesture_turn(gesture, watcher);
  }
  EXPECT_EQ(probe.foreground_queries, 2);
}

TEST(GestureWatcher, OpensTheRingAtThePointerInLogicalPixelsWithoutFocus) {
  // A monitor at scale 2 right of one at scale 1.
  core::FakeShell shell({{"main", true}, {"radial", false}}, {core::Monitor{"left", 0, 0, 1920, 1080, 1.0},
                                                              core::Monitor{"right", 1920, 0, 3840, 2160, 2.0}});
  ring::RingState state;
  // Files left from an earlier opening; a gesture opening has to replace them with an empty list,
  // which is checked at the end.
  state.radial_files.replace({"/earlier.png"}).value();
  ScriptedProbe probe;
  std::vector<std::string> lines;
  ring::GestureWatcher watcher{shell, state, probe, [&](std::string_view line) { lines.emplace_back(line); }};
  ring::RingGestureState gesture;
  // The second turn is 200 physical pixels below the press, well past the threshold of 8, so it
  // arms there and not at the press point.
  for (Turn turn : {down(3000, 1000, Turn{.shift = true}), down(3000, 1200, Turn{.shift = true})}) {
    probe.turn = turn;
    ring::run_gesture_turn(gesture, watcher);
  }
  // One opening logs the coordinates first and the armed line last; the line between them is
  // counted but not compared.
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0],
            "kelto: ring coords physical (3000, 1200) -> logical (1500, 600); monitor 3840x2160 at 1920,0 scale 2; "
            "window scale 1");
  EXPECT_EQ(lines[2], "kelto: armed formats ring at logical (1500, 600) from physical (3000, 1200) with threshold 8x8");
  EXPECT_TRUE(shell.is_visible("radial"));
  std::vector<std::string> calls = shell.calls();
  // The window is centred on the pointer, 380 logical pixels being half its side: 1500 - 380 =
  // 1120 and 600 - 380 = 220.
  EXPECT_NE(std::find(calls.begin(), calls.end(), "position radial 1120,220 logical"), calls.end());
  EXPECT_TRUE(state.radial_files.copy()->empty());
  EXPECT_TRUE(*state.dragging.copy());
}

struct LogicalCase {
  std::string name;
  int x;
  int y;
  std::vector<core::Monitor> monitors;
  // The exact result, before the rounding used in the log line: 1001 / 1.25 is 800.8 here but
  // reads 801 in the text.
  double lx;
  double ly;
  std::string line;
};

void PrintTo(const LogicalCase& c, std::ostream* out) { *out << c.name; }

class PointToLogical : public testing::TestWithParam<LogicalCase> {};

TEST_P(PointToLogical, ScalesByTheMonitorUnderThePointer) {
  const LogicalCase& c = GetParam();
  // In these cases the logged window scale is that of the first monitor in the list, or 1 with no
  // monitors, even when the point lies on another one. It does not take part in the conversion.
  core::FakeShell shell({{"radial", false}}, c.monitors);
  std::vector<std::string> lines;
  core::Point logical =
      ring::ring_point_to_logical(shell, c.x, c.y, [&](std::string_view l) { lines.emplace_back(l); });
  // The whole coordinate is divided by the scale, without taking off the monitor's origin first:
  // -1000 / 1.5 is about -666.7, logged as -667.
  EXPECT_DOUBLE_EQ(logical.x, c.lx);
  EXPECT_DOUBLE_EQ(logical.y, c.ly);
  EXPECT_EQ(lines, std::vector<std::string>{c.line});
}

// A point on a shared edge goes to the monitor listed first, so x = 1920 is divided by 1 and not
// by 2. A point on no monitor is passed through unscaled: (5000, 10) stays as it is although the
// only monitor has scale 2.
INSTANTIATE_TEST_SUITE_P(
    Ring, PointToLogical,
    testing::Values(
        LogicalCase{"SharedEdgeBelongsToTheFirst",
                    1920,
                    500,
                    {{"a", 0, 0, 1920, 1080, 1.0}, {"b", 1920, 0, 3840, 2160, 2.0}},
                    1920,
                    500,
                    "kelto: ring coords physical (1920, 500) -> logical (1920, 500); monitor 1920x1080 at 0,0 scale 1; "
                    "window scale 1"},
        LogicalCase{
            "FractionalScale",
            1001,
            500,
            {{"a", 0, 0, 2400, 1350, 1.25}},
            800.8,
            400,
            "kelto: ring coords physical (1001, 500) -> logical (801, 400); monitor 2400x1350 at 0,0 scale 1.25; "
            "window scale 1.25"},
        LogicalCase{"NegativeOrigin",
                    -1000,
                    -20,
                    {{"a", 0, 0, 1920, 1080, 1.0}, {"b", -2880, -1080, 2880, 1620, 1.5}},
                    -1000 / 1.5,
                    -20 / 1.5,
                    "kelto: ring coords physical (-1000, -20) -> logical (-667, -13); monitor 2880x1620 at -2880,-1080 "
                    "scale 1.5; window scale 1"},
        LogicalCase{"NoMonitorHoldsThePoint",
                    5000,
                    10,
                    {{"a", 0, 0, 1920, 1080, 2.0}},
                    5000,
                    10,
                    "kelto: ring coords physical (5000, 10) -> logical (5000, 10); no monitor contained the point (1 "
                    "monitors); window scale 2"},
        LogicalCase{
            "NoMonitorList",
            7,
            8,
            {},
            7,
            8,
            "kelto: ring coords physical (7, 8) -> logical (7, 8); no monitor contained the point (0 monitors); "
            "window scale 1"}),
    [](const testing::TestParamInfo<LogicalCase>& info) { return info.param.name; });

}  // namespace

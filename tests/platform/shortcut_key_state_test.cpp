/*
 * Replays key events through `ShortcutKeyState` and checks that holding or repeating a shortcut
 * counts as one press and one release. `registered` builds a state with three combinations, `feed`
 * passes events in with the next one visible, and the recorded sequences pair raw input with
 * expected edges. Two further tests call `on_key` directly, for events read one at a time and for
 * combinations removed and added again. The state remembers earlier events, so the order and time
 * stamps of the input matter.
 */
#include "platform/shortcut_key_state.hpp"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace platform {
namespace {

// Key codes and modifier bits as a US keyboard on Xvfb reports them.
constexpr unsigned kTwo = 11, kThree = 12, kFour = 13, kShiftL = 50, kAltL = 64;
constexpr unsigned kShift = 1u << 0, kLock = 1u << 1, kControl = 1u << 2, kAlt = 1u << 3, kNumLock = 1u << 4,
                   kSuper = 1u << 6;
// Caps Lock and Num Lock are left out, so they cannot stop a match: 0x9 with both locks is 0x1b,
// and 0x1b masked with 0x4d is 0x9 again.
constexpr unsigned kCombinationMask = kShift | kControl | kAlt | kSuper;

// X reports the modifiers as they were just before the event. That is why releasing Shift still
// carries 0x9, and the bit is gone from the event after it.
RawKeyEvent press(unsigned keycode, unsigned state, unsigned long time) { return {true, keycode, state, time}; }
RawKeyEvent release(unsigned keycode, unsigned state, unsigned long time) { return {false, keycode, state, time}; }

// Edges name the accelerator text given to `add`, not the key code.
const ShortcutEdge kDown2{"Alt+Shift+2", KeyState::pressed}, kUp2{"Alt+Shift+2", KeyState::released};
const ShortcutEdge kDown3{"Alt+Shift+3", KeyState::pressed}, kUp3{"Alt+Shift+3", KeyState::released};
const ShortcutEdge kDown4{"Alt+Shift+4", KeyState::pressed}, kUp4{"Alt+Shift+4", KeyState::released};

// With true, a held key arrives as further presses without releases. With false, each repeat
// arrives as a release and a press with the same time stamp.
ShortcutKeyState registered(bool repeats_as_presses) {
  ShortcutKeyState keys(kCombinationMask, repeats_as_presses);
  keys.add("Alt+Shift+2", kTwo, kAlt | kShift);
  keys.add("Alt+Shift+3", kThree, kAlt | kShift);
  keys.add("Alt+Shift+4", kFour, kAlt | kShift);
  return keys;
}

// Every event with the one queued behind it, as the service peeks at its queue.
std::vector<ShortcutEdge> feed(ShortcutKeyState& keys, const std::vector<RawKeyEvent>& events) {
  std::vector<ShortcutEdge> edges;
  for (std::size_t i = 0; i < events.size(); ++i) {
    // The next event is only looked at here; it is still passed in itself on the following round.
    // The last event has nothing behind it and gets null.
    const RawKeyEvent* next = i + 1 < events.size() ? &events[i + 1] : nullptr;
    // An event that changes nothing yields no edge and so leaves no trace in the result.
    if (auto edge = keys.on_key(events[i], next)) edges.push_back(*edge);
  }
  return edges;
}

struct Sequence {
  std::string name;
  // Must suit the recording: the same held key looks different in the two repeat modes.
  bool repeats_as_presses;
  std::vector<RawKeyEvent> events;  // what the grabbing client received
  std::vector<ShortcutEdge> edges;
};

// Lets GoogleTest print a sequence by name instead of dumping its bytes.
void PrintTo(const Sequence& sequence, std::ostream* out) { *out << sequence.name; }
}  // namespace

// Argument-dependent lookup searches the namespace of `ShortcutEdge`, which is `platform`, and
// would not find an overload inside the unnamed one. Hence the unnamed namespace is closed around
// this function.
void PrintTo(const ShortcutEdge& edge, std::ostream* out) {
  *out << edge.accelerator << (edge.state == KeyState::pressed ? " down" : " up");
}

namespace {

class RecordedSequence : public testing::TestWithParam<Sequence> {};

// A release belongs to the key, not to the modifiers: after Shift and Alt are let go, the digit's
// release at state 0x0 still ends the press. A press needs the exact set, so adding Control or
// holding Alt alone gives no edges at all.
TEST_P(RecordedSequence, GivesOnePressAndOneReleasePerPhysicalPress) {
  // A new state for each sequence, so no key counts as held from an earlier one.
  ShortcutKeyState keys = registered(GetParam().repeats_as_presses);
  // In the recording without detectable repeat, the release at 945234 is followed by a press at
  // 945234, so the pair is a repeat and gives nothing. The release at 945396 is followed by a
  // press at 945672, so it is real and the later press fires again.
  EXPECT_EQ(feed(keys, GetParam().events), GetParam().edges);
}

// Recorded from xdotool under Xvfb with Alt+Shift+2/3/4 grabbed on the root window. Once a grab
// is active every key event reaches the grabbing client, so the modifiers' releases show up too.
// States as recorded: 0x9 Alt and Shift, 0x8 Alt, 0x1 Shift.
INSTANTIATE_TEST_SUITE_P(
    XServer, RecordedSequence,
    testing::Values(
        Sequence{"XdotoolKeyLetsTheModifiersGoBeforeTheDigit",
                 true,
                 {press(kFour, 0x9, 934155), release(kShiftL, 0x9, 934162), release(kAltL, 0x8, 934162),
                  release(kFour, 0x0, 934176)},
                 {kDown4, kUp4}},
        Sequence{"TwoXdotoolKeysInARowFireTwice",
                 true,
                 {press(kFour, 0x9, 934405), release(kShiftL, 0x9, 934412), release(kAltL, 0x8, 934412),
                  release(kFour, 0x0, 934425), press(kFour, 0x9, 934446), release(kShiftL, 0x9, 934452),
                  release(kAltL, 0x8, 934453), release(kFour, 0x0, 934466)},
                 {kDown4, kUp4, kDown4, kUp4}},
        Sequence{"ShiftLetGoFirstThenAnotherPress",
                 true,
                 {press(kFour, 0x9, 934710), release(kShiftL, 0x9, 934723), release(kFour, 0x8, 934737),
                  press(kFour, 0x9, 935291), release(kFour, 0x9, 935304)},
                 {kDown4, kUp4, kDown4, kUp4}},
        Sequence{"AltLetGoFirstThenAnotherPress",
                 true,
                 {press(kFour, 0x9, 935001), release(kAltL, 0x9, 935014), release(kShiftL, 0x1, 935027),
                  release(kFour, 0x0, 935041), press(kFour, 0x9, 935291), release(kFour, 0x9, 935304)},
                 {kDown4, kUp4, kDown4, kUp4}},
        Sequence{"DigitLetGoFirst", true, {press(kFour, 0x9, 935291), release(kFour, 0x9, 935304)}, {kDown4, kUp4}},
        Sequence{
            "HeldWithDetectableRepeatCountsOnce",
            true,
            {press(kFour, 0x9, 935579), press(kFour, 0x9, 936240), press(kFour, 0x9, 936281), press(kFour, 0x9, 936321),
             release(kFour, 0x9, 936402), press(kFour, 0x9, 936677), release(kFour, 0x9, 936702)},
            {kDown4, kUp4, kDown4, kUp4}},
        Sequence{"HeldWhileShiftIsLetGoRepeatsWithAnotherMaskAndStillCountsOnce",
                 true,
                 {press(kFour, 0x9, 936677), press(kFour, 0x9, 937338), release(kShiftL, 0x9, 937399),
                  press(kFour, 0x8, 937419), press(kFour, 0x8, 937459), release(kFour, 0x8, 937727),
                  press(kFour, 0x9, 938001), release(kFour, 0x9, 938020)},
                 {kDown4, kUp4, kDown4, kUp4}},
        Sequence{"HeldWithoutDetectableRepeatGivesSameTimePairsThatCountOnce",
                 false,
                 {press(kFour, 0x9, 944573), release(kFour, 0x9, 945234), press(kFour, 0x9, 945234),
                  release(kFour, 0x9, 945274), press(kFour, 0x9, 945274), release(kFour, 0x9, 945395),
                  press(kFour, 0x9, 945395), release(kFour, 0x9, 945396), press(kFour, 0x9, 945672),
                  release(kFour, 0x9, 945690)},
                 {kDown4, kUp4, kDown4, kUp4}},
        Sequence{"WithoutDetectableRepeatShiftLetGoWhileHeld",
                 false,
                 {press(kFour, 0x9, 945672), release(kFour, 0x9, 946333), press(kFour, 0x9, 946333),
                  release(kShiftL, 0x9, 946396), release(kFour, 0x8, 946414), press(kFour, 0x8, 946414),
                  release(kFour, 0x8, 946454), press(kFour, 0x8, 946454), release(kFour, 0x8, 946718)},
                 {kDown4, kUp4}},
        Sequence{"WithoutDetectableRepeatXdotoolKeysInARowFireEachTime",
                 false,
                 {press(kFour, 0x9, 943411), release(kShiftL, 0x9, 943417), release(kAltL, 0x8, 943418),
                  release(kFour, 0x0, 943431), press(kFour, 0x9, 943451), release(kShiftL, 0x9, 943458),
                  release(kAltL, 0x8, 943458), release(kFour, 0x0, 943471)},
                 {kDown4, kUp4, kDown4, kUp4}},
        Sequence{"CapsLockAndNumLockDoNotCount",
                 true,
                 {press(kFour, 0x9 | kLock | kNumLock, 1000), release(kFour, kLock | kNumLock, 1010)},
                 {kDown4, kUp4}},
        Sequence{"AnotherModifierSetDoesNotFireNorDoesItsRelease",
                 true,
                 {press(kFour, 0x9 | kControl, 1000), release(kFour, 0x9 | kControl, 1010), press(kFour, kAlt, 1020),
                  release(kFour, kAlt, 1030)},
                 {}},
        Sequence{"TwoCombinationsOverlap",
                 true,
                 {press(kTwo, 0x9, 1000), press(kThree, 0x9, 1010), release(kTwo, 0x9, 1020),
                  release(kThree, 0x9, 1030), press(kThree, 0x9, 1040), release(kThree, 0x1, 1050)},
                 {kDown2, kDown3, kUp2, kUp3, kDown3, kUp3}},
        Sequence{"AReleaseWithoutItsPressIsIgnored", true, {release(kFour, 0x9, 1000)}, {}}),
    [](const testing::TestParamInfo<Sequence>& info) { return info.param.name; });

TEST(ShortcutKeyState, AnAutoRepeatPairReadApartStillFiresOnce) {
  // This mode has to recognise repeats by time, and here it must do so without seeing the next
  // event.
  ShortcutKeyState keys = registered(false);
  std::vector<ShortcutEdge> presses;
  // Each event on its own: the service found nothing queued behind the releases.
  for (RawKeyEvent event :
       {press(kThree, 0x9, 500), release(kThree, 0x9, 900), press(kThree, 0x9, 900), release(kThree, 0x9, 940),
        press(kThree, 0x9, 940), release(kThree, 0x1, 960), press(kThree, 0x9, 1200)}) {
    // Just the presses are collected, so the test does not fix how many releases are reported in
    // between.
    if (auto edge = keys.on_key(event); edge && edge->state == KeyState::pressed) presses.push_back(*edge);
  }
  // The presses at 900 and 940 share their time with the release before them and do not fire. The
  // one at 1200 comes 240 after the last release, so it is the second real press after the one at
  // 500.
  EXPECT_EQ(presses, (std::vector<ShortcutEdge>{kDown3, kDown3}));
}

TEST(ShortcutKeyState, ARemovedCombinationNoLongerFiresAndComesBackWhenAddedAgain) {
  ShortcutKeyState keys = registered(true);
  EXPECT_EQ(keys.on_key(press(kFour, 0x9, 100)), kDown4);
  keys.remove("Alt+Shift+4");
  // Removed while held: the release that would have ended the press gives no edge.
  EXPECT_EQ(keys.on_key(release(kFour, 0x9, 110)), std::nullopt);
  EXPECT_EQ(keys.on_key(press(kFour, 0x9, 120)), std::nullopt);
  EXPECT_EQ(keys.on_key(release(kFour, 0x9, 130)), std::nullopt);
  keys.add("Alt+Shift+4", kFour, kAlt | kShift);
  // Adding it again starts afresh; the press from before the removal does not make this one look
  // like a repeat.
  EXPECT_EQ(keys.on_key(press(kFour, 0x9, 140)), kDown4);
}

}  // namespace
}  // namespace platform

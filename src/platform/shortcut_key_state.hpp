#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "platform/global_shortcuts.hpp"

namespace platform {

// A key event as the X server reports it to the client that holds the key grabs.
struct RawKeyEvent {
  bool pressed = false;
  unsigned keycode = 0;
  unsigned state = 0;      // the modifier mask just before the event
  unsigned long time = 0;  // server time, in milliseconds
};

// A registered combination that went down or came up.
struct ShortcutEdge {
  std::string accelerator;
  KeyState state = KeyState::pressed;

  bool operator==(const ShortcutEdge&) const = default;
};

// Turns the key events of grabbed combinations into one press and one release per physical press.
//
// A key is down from the press that matched its combination until the release of the same key
// code, whatever the modifier state then: people and `xdotool key` let go of Shift or Alt before
// the digit, and the release then carries another mask. A press while the key is down is
// auto-repeat. Without detectable auto-repeat the server reports a held key as release and press
// pairs with one time stamp; the caller hands over the event queued behind a release so that such
// a pair is told from a real release, and a press with the time stamp of the key's last release
// is taken for the second half of one even when the two were read apart.
class ShortcutKeyState {
 public:
  // `modifier_mask`: the state bits that make up combinations (Caps Lock and Num Lock left out);
  // `repeats_as_presses`: whether the server reports auto-repeat as presses alone.
  ShortcutKeyState(unsigned modifier_mask, bool repeats_as_presses);

  void add(std::string accelerator, unsigned keycode, unsigned modifiers);
  void remove(std::string_view accelerator);

  // `next`: the event the server queued right behind this one, when one is at hand.
  std::optional<ShortcutEdge> on_key(const RawKeyEvent& event, const RawKeyEvent* next = nullptr);

 private:
  struct Combination {
    unsigned keycode = 0;
    unsigned modifiers = 0;
  };

  unsigned m_modifier_mask;
  bool m_repeats_as_presses;
  std::map<std::string, Combination, std::less<>> m_combinations;
  struct Release {
    unsigned long time = 0;
    std::string accelerator;
  };

  std::map<unsigned, std::string> m_down;      // key code -> the accelerator it pressed
  std::map<unsigned, Release> m_last_release;  // without detectable auto-repeat only
};

}  // namespace platform

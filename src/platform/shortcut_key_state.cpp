/*
 * Tells presses and releases of registered combinations from auto-repeat by remembering which
 * accelerator a held key code pressed. A press is matched by key code and modifiers, but a release
 * by key code alone, through that memory. Removing a combination also clears its traces there.
 */
#include "platform/shortcut_key_state.hpp"

namespace platform {

ShortcutKeyState::ShortcutKeyState(unsigned modifier_mask, bool repeats_as_presses)
    : m_modifier_mask(modifier_mask), m_repeats_as_presses(repeats_as_presses) {}

void ShortcutKeyState::add(std::string accelerator, unsigned keycode, unsigned modifiers) {
  // Cut to the mask because on_key cuts the event's state the same way before it compares.
  m_combinations.insert_or_assign(std::move(accelerator), Combination{keycode, modifiers & m_modifier_mask});
}

void ShortcutKeyState::remove(std::string_view accelerator) {
  if (auto it = m_combinations.find(accelerator); it != m_combinations.end()) m_combinations.erase(it);
  // A key still held then gives no release edge for the removed accelerator.
  std::erase_if(m_down, [accelerator](const auto& entry) { return entry.second == accelerator; });
  std::erase_if(m_last_release, [accelerator](const auto& entry) { return entry.second.accelerator == accelerator; });
}

std::optional<ShortcutEdge> ShortcutKeyState::on_key(const RawKeyEvent& event, const RawKeyEvent* next) {
  auto down = m_down.find(event.keycode);
  if (event.pressed) {
    if (down != m_down.end()) return std::nullopt;  // auto-repeat of a held key
    // The press half of an auto-repeat whose release was read before its press reached us.
    if (auto released = m_last_release.find(event.keycode);
        !m_repeats_as_presses && released != m_last_release.end() && released->second.time == event.time) {
      m_down.emplace(event.keycode, released->second.accelerator);
      return std::nullopt;
    }
    // With a mask of Shift, Control, Mod1 and Mod4 (77), Alt with Num Lock on Mod2 is 8 + 16 = 24,
    // and 24 & 77 leaves 8, plain Alt.
    unsigned modifiers = event.state & m_modifier_mask;
    for (const auto& [accelerator, combination] : m_combinations) {
      if (combination.keycode == event.keycode && combination.modifiers == modifiers) {
        m_down.emplace(event.keycode, accelerator);
        return ShortcutEdge{accelerator, KeyState::pressed};
      }
    }
    return std::nullopt;
  }
  if (down == m_down.end()) return std::nullopt;
  if (!m_repeats_as_presses && next && next->pressed && next->keycode == event.keycode && next->time == event.time) {
    return std::nullopt;  // the release half of an auto-repeat; the key stays down
  }
  // Moved out before the erase, which destroys the stored string.
  ShortcutEdge edge{std::move(down->second), KeyState::released};
  m_down.erase(down);
  if (!m_repeats_as_presses) m_last_release.insert_or_assign(event.keycode, Release{event.time, edge.accelerator});
  return edge;
}

}  // namespace platform

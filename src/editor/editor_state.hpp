/*
 * Holds the editor's shared state: one slot with the current session, empty until a file is
 * opened, and the session's field list.
 */
#pragma once

#include <optional>
#include <string>

#include "core/fields.hpp"
#include "core/slot.hpp"

namespace editor {

struct EditorSession {
  std::string path;
  std::string kind;

  static constexpr auto fields() {
    return std::tuple{core::field("path", &EditorSession::path), core::field("kind", &EditorSession::kind)};
  }
};

struct EditorState {
  core::Slot<std::optional<EditorSession>> session;
};

}  // namespace editor

/*
 * Drives opening, hiding and querying the editor against a fake shell that records window calls,
 * titles, visibility and events. Opening stores the session in the shared state before it touches
 * the window, then sets the title, shows and focuses the window and emits the event. A step that
 * fails ends that chain and becomes the caller's error. The last test goes through the command
 * table and checks the JSON text that callers receive.
 */
#include "editor/editor_session.hpp"

#include <gtest/gtest.h>

#include "commands/command_table.hpp"
#include "core/fake_shell.hpp"
#include "editor/commands.hpp"

namespace {

class EditorSessionTest : public testing::Test {
 protected:
  core::FakeShell m_shell;
  editor::EditorState m_state;
};

TEST_F(EditorSessionTest, OpeningAFileTitlesShowsFocusesAndAnnouncesTheWindow) {
  struct Case {
    const char* path;
    const char* kind;
    const char* title;
  };
  for (const Case& c : {
           // The kind ignores letter case, so "clip.MP4" is a video. Paths that end in no usable
           // file name, such as "/" or "/d/..", take "Kelto" in place of the name.
           Case{"/home/u/Pictures/Kelto/Kelto-20250314-093005.png", "image", "Kelto-20250314-093005.png - Kelto"},
           Case{"/v/clip.MP4", "video", "clip.MP4 - Kelto"},
           Case{"/d/notes.md", "text", "notes.md - Kelto"},
           Case{"/d/paper.pdf", "file", "paper.pdf - Kelto"},
           Case{"/", "file", "Kelto - Kelto"},
           Case{"", "file", "Kelto - Kelto"},
           Case{"/d/..", "file", "Kelto - Kelto"},
       }) {
    (void)m_shell.hide_window("editor");
    // The window was hidden just above, so the visibility check proves that this call showed it,
    // not an earlier row.
    auto session = editor::open_editor(m_shell, m_state, c.path);
    ASSERT_TRUE(session) << c.path << ": " << session.error().message;
    EXPECT_EQ(session->path, c.path);
    EXPECT_EQ(session->kind, c.kind) << c.path;
    EXPECT_EQ(m_shell.window_title("editor").value(), c.title) << c.path;
    EXPECT_TRUE(m_shell.is_visible("editor"));
    auto calls = m_shell.calls();
    EXPECT_EQ(calls.back(), "focus editor");
    auto event = m_shell.events().back();
    EXPECT_EQ(event.name, "editor://open");
    // Listeners get the same record as the caller, serialized as compact JSON.
    EXPECT_EQ(event.payload, core::to_compact(core::to_json(*session)));
    EXPECT_EQ(editor::current_editor_session(m_state).value()->path, c.path);
  }
}

TEST_F(EditorSessionTest, HidingKeepsTheSession) {
  // There are two layers here: the outer result reports lock failures, while the inner optional is
  // empty until a first open.
  EXPECT_EQ(editor::current_editor_session(m_state).value(), std::nullopt);
  ASSERT_TRUE(editor::open_editor(m_shell, m_state, "/p/a.png"));
  ASSERT_TRUE(editor::hide_editor(m_shell));
  EXPECT_FALSE(m_shell.is_visible("editor"));
  // Hiding a window that is already hidden succeeds too.
  ASSERT_TRUE(editor::hide_editor(m_shell));
  EXPECT_EQ(editor::current_editor_session(m_state).value()->path, "/p/a.png");
}

TEST_F(EditorSessionTest, WithoutTheWindowTheSessionIsStoredAndTheErrorGiven) {
  // This shell knows only "main", so the lookup of the editor window fails after the session has
  // been stored.
  core::FakeShell bare({{"main", true}}, {});
  auto session = editor::open_editor(bare, m_state, "/p/a.png");
  ASSERT_FALSE(session);
  EXPECT_EQ(session.error().message, "Editor window is unavailable.");
  EXPECT_EQ(editor::current_editor_session(m_state).value()->path, "/p/a.png");
  // A missing window counts as hidden already, so hiding gives no error although opening does.
  EXPECT_TRUE(editor::hide_editor(bare));
  EXPECT_TRUE(bare.events().empty());
}

TEST_F(EditorSessionTest, AFailedWindowStepIsTheErrorAndStopsThere) {
  m_shell.fail_operation("show", "not now");
  auto session = editor::open_editor(m_shell, m_state, "/p/a.png");
  ASSERT_FALSE(session);
  EXPECT_EQ(session.error().message, "not now");
  // The new title is in place because it is set before the failing show; the event comes later and
  // is never sent.
  EXPECT_EQ(m_shell.window_title("editor").value(), "a.png - Kelto");
  EXPECT_TRUE(m_shell.events().empty());
}

TEST_F(EditorSessionTest, APoisonedLockStoresNothingAndTouchesNoWindow) {
  try {
    // The guard is destroyed while the exception unwinds, and that is what poisons the lock.
    // Thrown after the guard's scope, the same exception would leave the lock usable.
    auto slot = m_state.session.lock();
    throw std::runtime_error("a holder failed");
  } catch (const std::runtime_error&) {
  }
  auto session = editor::open_editor(m_shell, m_state, "/p/a.png");
  ASSERT_FALSE(session);
  EXPECT_EQ(session.error().message, "poisoned lock: another task failed inside");
  EXPECT_TRUE(m_shell.calls().empty());
  EXPECT_EQ(editor::current_editor_session(m_state).error().message, "poisoned lock: another task failed inside");
}

TEST_F(EditorSessionTest, TheCommandsAnswerWithTheSessionRecord) {
  commands::CommandTable table;
  editor::register_commands(table, m_state);
  core::TaskRuntime runtime(1);
  commands::AppHandle app(m_shell, runtime);
  auto call = [&](std::string name, core::Json args) {
    std::optional<core::Expected<std::string>> answer;
    commands::dispatch_command(table, app, commands::CommandCall{name, args, [&](core::Expected<std::string> reply) {
                                                                   answer = std::move(reply);
                                                                 }});
    // value() throws if no reply has arrived, so this helper works only for commands that answer
    // before dispatch_command returns.
    return answer.value();
  };
  EXPECT_EQ(call("get_editor_session", core::Json::object()).value(), "null");
  EXPECT_EQ(call("open_in_editor", {{"path", "/p/a.png"}}).value(), R"({"path":"/p/a.png","kind":"image"})");
  EXPECT_EQ(call("close_editor", core::Json::object()).value(), "null");
  // Closing only hides the window, so the session is still reported afterwards.
  EXPECT_EQ(call("get_editor_session", core::Json::object()).value(), R"({"path":"/p/a.png","kind":"image"})");
  EXPECT_EQ(call("open_in_editor", {{"path", 7}}).error().message,
            "invalid args `path` for command `open_in_editor`: invalid type: integer `7`, expected a string");
}

}  // namespace

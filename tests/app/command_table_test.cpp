/*
 * Runs commands through the real dispatcher against a fake shell and checks the exact text that
 * comes back. test_table joins the app's registered commands with small ones that echo their
 * arguments or fail in a chosen way; the DispatchTest fixture sends a call and waits on a promise
 * for its answer. The parameterised cases cover argument decoding, the other dispatch tests failed
 * jobs, error codes and many calls at once. The last tests look at the area states directly: their
 * starting values, a poisoned slot and the JSON of their records.
 */
#include "commands/command_table.hpp"

#include <gtest/gtest.h>

#include <future>
#include <stdexcept>

#include "app/register_commands.hpp"
#include "core/fake_shell.hpp"

namespace app {
namespace {

using commands::AppHandle;
using commands::Args;
using commands::Command;
using commands::CommandCall;
using commands::CommandTable;
using commands::Job;
using commands::Runs;
using core::Json;

// Commands shaped like the real ones, to exercise every kind of argument.
CommandTable test_table(AreaStates& states) {
  CommandTable table;
  // The app's own commands are registered first; calls below such as share_send and
  // recording_capabilities are answered by them.
  register_all_commands(table, states);
  table.add("set_auto_reveal",
            Command{.runs = Runs::task, .prepare = [](const Args& args, AppHandle&) -> core::Expected<Job> {
                      // prepare decodes the arguments and can refuse before any job exists. The
                      // job keeps its own copy of the boolean, so it does not depend on `args`,
                      // which is passed by reference.
                      auto enabled = args.boolean("enabled");
                      if (!enabled) return std::unexpected(enabled.error());
                      return Job([v = *enabled] { return core::Expected<Json>(Json{{"enabled", v}}); });
                    }});
  // A dispatcher command gives its reply directly instead of handing back a job.
  table.add_dispatcher("pin_ready", [](const Args& args, AppHandle&) -> core::Expected<Json> {
    // Two layers: the outer one fails for a value of the wrong kind, the inner one is empty for an
    // absent or null id. Hence the double dereference below.
    auto id = args.optional_u64("id");
    if (!id) return std::unexpected(id.error());
    return *id ? Json(**id) : Json("none");
  });
  table.add_dispatcher("perform_file_action", [](const Args& args, AppHandle&) -> core::Expected<Json> {
    // The order of these reads decides which error is reported when several arguments are bad; the
    // FirstFailureWins case relies on jobId being read first.
    auto job = args.string("jobId");
    if (!job) return std::unexpected(job.error());
    auto action = args.string("action");
    if (!action) return std::unexpected(action.error());
    auto paths = args.strings("paths");
    if (!paths) return std::unexpected(paths.error());
    auto target = args.optional_string("target");
    if (!target) return std::unexpected(target.error());
    return Json(target->value_or("no target"));
  });
  table.add("machine_info", Command{.runs = Runs::task,
                                    .prepare = [](const Args&, AppHandle&) -> core::Expected<Job> {
                                      // Throws a standard exception, whose text "probe" must
                                      // appear in the answer behind the prefix set below.
                                      return Job([]() -> core::Expected<Json> { throw std::runtime_error("probe"); });
                                    },
                                    .failed_job_prefix = "Could not inspect runtime components: "});
  table.add("hotkey_status", Command{.runs = Runs::task,
                                     .prepare = [](const Args&, AppHandle&) -> core::Expected<Job> {
                                       // Throws an int, which has no what() text. With
                                       // failed_job_reply set, the caller must get an ordinary
                                       // reply instead of an error.
                                       return Job([]() -> core::Expected<Json> { throw 1; });
                                     },
                                     .failed_job_reply =
                                         [](AppHandle&) {
                                           return Json{{"live", false}};
                                         }});
  table.add("body_error",
            Command{.runs = Runs::task,
                    .prepare = [](const Args&, AppHandle&) -> core::Expected<Job> {
                      // This job returns its failure and does not throw, so the prefix below must
                      // stay out of the answer.
                      return Job([]() -> core::Expected<Json> { return core::fail("Unknown language."); });
                    },
                    .failed_job_prefix = "never used: "});
  return table;
}

class DispatchTest : public testing::Test {
 protected:
  DispatchTest() : m_app(m_shell, m_runtime), m_table(test_table(m_states)) {}

  // The call's answer: "reply <json>" or "error <text>"; "unknown" when no command matched.
  std::string call(std::string name, std::optional<Json> args = Json::object()) {
    std::promise<std::string> answer;
    // The callback refers to the local promise, and get() below keeps this frame alive until the
    // answer arrives. A command that is found but does not answer would therefore hang the test.
    CommandCall call{std::move(name), std::move(args), [&](core::Expected<std::string> result) {
                       answer.set_value(result ? "reply " + *result : "error " + result.error().message);
                     }};
    if (!commands::dispatch_command(m_table, m_app, std::move(call))) return "unknown";
    return answer.get_future().get();
  }

  // A failed call's members as the bridge and the harness write them; "reply" when it succeeded.
  std::string error_members(std::string name, Json args) {
    std::promise<std::string> answer;
    CommandCall call{std::move(name), std::move(args), [&](core::Expected<std::string> result) {
                       // Unlike call(), this keeps the whole error, so a code beside the text
                       // becomes visible.
                       answer.set_value(result ? "reply" : commands::error_members(result.error()));
                     }};
    if (!commands::dispatch_command(m_table, m_app, std::move(call))) return "unknown";
    return answer.get_future().get();
  }

  // Members are built in the order of declaration, not in that of the initialiser list: the shell
  // and the runtime must stand before m_app, and m_states before m_table.
  core::FakeShell m_shell;
  core::TaskRuntime m_runtime{4};
  AreaStates m_states = make_area_states();
  AppHandle m_app;
  CommandTable m_table;
};

struct DecodeCase {
  std::string name;
  std::string command;
  std::string args;  // JSON, or "bytes" for a raw byte body
  // In the form that call() gives: "reply ", "error " or "unknown".
  std::string answer;
};

// GoogleTest finds this by its name and prints the case's name in a failure instead of the bytes
// of the struct.
void PrintTo(const DecodeCase& c, std::ostream* os) { *os << c.name; }

class DecodeArgsTest : public DispatchTest, public testing::WithParamInterface<DecodeCase> {};

TEST_P(DecodeArgsTest, AnswersAsTheTableSays) {
  const DecodeCase& c = GetParam();
  std::optional<Json> args;
  // "bytes" leaves `args` empty, which is how a call without a JSON body reaches the dispatcher.
  // Broken JSON in a case makes value() throw and fails that case.
  if (c.args != "bytes") args = core::parse_json(c.args).value();
  EXPECT_EQ(call(c.command, args), c.answer);
}

// The texts are compared whole, so a changed word in a decoding error fails here. Absent and null
// are alike for an optional argument but give different errors for a required one. For an unsigned
// number, -1 is an invalid value while 1.5 is an invalid type. The last two cases show that a
// command's name is matched exactly, with its case and blanks.
INSTANTIATE_TEST_SUITE_P(
    Cases, DecodeArgsTest,
    testing::Values(
        DecodeCase{"ExtraMembersIgnored", "set_auto_reveal", R"({"enabled":true,"other":1})",
                   R"(reply {"enabled":true})"},
        DecodeCase{"MissingKey", "set_auto_reveal", "{}",
                   "error invalid args `enabled` for command `set_auto_reveal`: command set_auto_reveal missing "
                   "required key enabled"},
        DecodeCase{"StringForBoolean", "set_auto_reveal", R"({"enabled":"true"})",
                   "error invalid args `enabled` for command `set_auto_reveal`: invalid type: string \"true\", "
                   "expected a boolean"},
        DecodeCase{"NullForBoolean", "set_auto_reveal", R"({"enabled":null})",
                   "error invalid args `enabled` for command `set_auto_reveal`: invalid type: null, expected a "
                   "boolean"},
        DecodeCase{"KeysAreCaseSensitive", "set_auto_reveal", R"({"Enabled":true})",
                   "error invalid args `enabled` for command `set_auto_reveal`: command set_auto_reveal missing "
                   "required key enabled"},
        DecodeCase{"BytesPayload", "set_auto_reveal", "bytes",
                   "error invalid args `enabled` for command `set_auto_reveal`: command set_auto_reveal expected a "
                   "value for key enabled but the IPC call used a bytes payload"},
        DecodeCase{"OptionalAbsent", "pin_ready", "{}", R"(reply "none")"},
        DecodeCase{"OptionalNull", "pin_ready", R"({"id":null})", R"(reply "none")"},
        DecodeCase{"OptionalPresent", "pin_ready", R"({"id":7})", "reply 7"},
        DecodeCase{"NegativeUnsigned", "pin_ready", R"({"id":-1})",
                   "error invalid args `id` for command `pin_ready`: invalid value: integer `-1`, expected u64"},
        DecodeCase{"FractionalUnsigned", "pin_ready", R"({"id":1.5})",
                   "error invalid args `id` for command `pin_ready`: invalid type: floating point `1.5`, expected "
                   "u64"},
        DecodeCase{"TargetAbsent", "perform_file_action", R"({"jobId":"j","action":"convert","paths":[]})",
                   R"(reply "no target")"},
        DecodeCase{"TargetNull", "perform_file_action", R"({"jobId":"j","action":"convert","paths":[],"target":null})",
                   R"(reply "no target")"},
        DecodeCase{"FirstFailureWins", "perform_file_action", R"({"action":1,"paths":"x"})",
                   "error invalid args `jobId` for command `perform_file_action`: command perform_file_action "
                   "missing required key jobId"},
        DecodeCase{"ArrayElementType", "perform_file_action", R"({"jobId":"j","action":"a","paths":["a",2]})",
                   "error invalid args `paths` for command `perform_file_action`: invalid type: integer `2`, "
                   "expected a string"},
        DecodeCase{"CapturePermission", "screen_capture_access_status", "{}", "reply true"},
        DecodeCase{"RecordingCapabilities", "recording_capabilities", R"({"ignored":[1]})",
                   R"(reply {"audio":false,"fps":true})"},
        DecodeCase{"NameCase", "Recording_capabilities", "{}", "unknown"},
        DecodeCase{"TrailingBlank", "recording_capabilities ", "{}", "unknown"}),
    [](const auto& info) { return info.param.name; });

TEST_F(DispatchTest, FailedJobsGetTheRuntimeTextAndTheirPrefix) {
  std::string answer = call("machine_info");
  // Only the start and the end are compared, because the part between them names the task and is
  // not fixed by this test.
  EXPECT_TRUE(answer.starts_with("error Could not inspect runtime components: task ")) << answer;
  EXPECT_TRUE(answer.ends_with(" panicked with message \"probe\"")) << answer;
  EXPECT_EQ(call("hotkey_status"), R"(reply {"live":false})");
  EXPECT_EQ(call("body_error"), "error Unknown language.");
}

TEST_F(DispatchTest, ResultCodesTravelBesideTheirTextAndOtherErrorsAsBefore) {
  struct Case {
    std::string command;
    Json args;
    std::string members;
  };
  // The first three errors carry a code that repeats their text. The last two, a plain failure and
  // a failed argument, must come without a "code" member. share_send appears in both groups: its
  // missing peerId is refused while the arguments are decoded.
  const std::vector<Case> cases = {
      {"share_send", Json{{"peerId", "p"}, {"paths", Json::array()}},
       R"("error":"share-no-files","code":"share-no-files")"},
      {"share_send", Json{{"peerId", "nobody"}, {"paths", Json::array({"/a"})}},
       R"("error":"share-peer-gone","code":"share-peer-gone")"},
      {"install_runtime_components", Json{{"componentIds", Json::array({"no-such-component"})}},
       R"("error":"unsupported-runtime-component","code":"unsupported-runtime-component")"},
      {"body_error", Json::object(), R"("error":"Unknown language.")"},
      {"share_send", Json{{"paths", Json::array()}},
       R"("error":"invalid args `peerId` for command `share_send`: command share_send missing required key peerId")"},
  };
  for (const Case& c : cases) EXPECT_EQ(error_members(c.command, c.args), c.members) << c.command << " " << c.args;
}

TEST_F(DispatchTest, ManyTaskCallsAreAllAnswered) {
  std::vector<std::future<std::string>> answers;
  std::vector<std::shared_ptr<std::promise<std::string>>> promises;
  for (int i = 0; i < 50; ++i) {
    // Shared with the callback, which may run after this pass of the loop has ended.
    auto promise = std::make_shared<std::promise<std::string>>();
    answers.push_back(promise->get_future());
    CommandCall c{"set_auto_reveal", Json{{"enabled", i % 2 == 0}},
                  [promise](core::Expected<std::string> result) { promise->set_value(result.value_or("error")); }};
    // ASSERT ends the test at once if a call is not accepted; waiting for its answer below could
    // otherwise block.
    ASSERT_TRUE(commands::dispatch_command(m_table, m_app, std::move(c)));
  }
  for (int i = 0; i < 50; ++i) {
    // Each future belongs to one call, and the expected value alternates with i: call 0 must give
    // true, call 1 false. An answer delivered to a neighbouring call would show here.
    EXPECT_EQ(answers[i].get(), i % 2 == 0 ? R"({"enabled":true})" : R"({"enabled":false})");
  }
}

TEST(AreaStatesTest, StartEmpty) {
  AreaStates states = make_area_states();
  EXPECT_TRUE(states.ring.radial_files.copy()->empty());
  // copy() returns a result that may fail, as a poisoned slot does below, so value() opens it
  // first.
  EXPECT_EQ(states.ring.ring_mode.copy().value(), "actions");
  EXPECT_FALSE(states.ring.dragging.copy().value());
  // The arrow opens the result of copy(); has_value() then asks the optional inside it, which is
  // empty while no session exists.
  EXPECT_FALSE(states.capture.session.copy()->has_value());
  EXPECT_FALSE(states.editor.session.copy()->has_value());
  EXPECT_FALSE(states.pins.pinned.copy()->has_value());
  EXPECT_FALSE(states.recording.active.lock()->has_value());
  // The exception among the empty slots: dragging is allowed from the start.
  EXPECT_TRUE(states.ring.drag_enabled.load());
}

TEST(AreaStatesTest, APoisonedSlotLeavesTheOthersWorking) {
  AreaStates states = make_area_states();
  try {
    // The exception leaves the block while the guard is held, and that is what poisons the slot.
    // The empty catch lets the test go on to look at it.
    auto guard = states.capture.session.lock();
    throw std::runtime_error("grab failed");
  } catch (const std::runtime_error&) {
  }
  // A poisoned slot answers with an error and not with the value left inside. The two lines below
  // use other slots, which must still take and give values.
  EXPECT_EQ(states.capture.session.copy().error().message, "poisoned lock: another task failed inside");
  EXPECT_TRUE(states.editor.session.replace(editor::EditorSession{"/a.png", "image"}).has_value());
  EXPECT_TRUE(states.ring.ring_mode.copy().has_value());
}

TEST(AreaStatesTest, SessionsWriteThePageNames) {
  // The whole numbers -1920, 0 and 2 are given on purpose: the monitor position and the scale must
  // be written with a decimal point, as -1920.0, 0.0 and 2.0, while width and height stay
  // integers.
  capture::CaptureSession session{"screenshot", {"/c/f.png", 20, 10, -1920, 0, 2}};
  EXPECT_EQ(core::to_compact(core::to_json(session)),
            R"({"mode":"screenshot","source":{"path":"/c/f.png","width":20,"height":10,"monitorX":-1920.0,)"
            R"("monitorY":0.0,"scaleFactor":2.0}})");
  // The comparison covers the order of the members as well as their names, such as "dataUrl".
  EXPECT_EQ(core::to_compact(core::to_json(pins::PinnedImage{3, "/p.png", "data:,", 4, 5})),
            R"({"id":3,"path":"/p.png","dataUrl":"data:,","width":4,"height":5})");
}

}  // namespace
}  // namespace app

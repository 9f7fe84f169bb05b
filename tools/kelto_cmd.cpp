// The command harness: reads one JSON call per line from standard input and answers it through the
// real dispatcher against the fake shell. Output, one JSON object per line:
//   {"event": NAME, "payload": VALUE}   for every event, in the order emitted ("target": LABEL
//                                         added for an event to one window)
//   {"reply": VALUE} or {"error": TEXT}  for the call, the error with "code": CODE beside its text
//                                         when the back end names the failure
// A call is {"cmd": NAME, "args": OBJECT} ("args" optional, meaning {}); "bytes": true sends a raw
// byte body instead of arguments. A line holding an array of calls sends them all at once; their
// answers carry "index", the call's place in the array, and come in the order they finish.
// At the end of the input the harness waits for every task and thread it started.
// `kelto-cmd --list-commands` prints the name of every registered command, one per line;
// `kelto-cmd --page-tables` prints the module of the back end's tables that the page imports.
//
// Options for the share service (run it only inside a network namespace of the test's own):
//   --share                      start the share service as the program does after set-up
//   --share-answer-ms N          how long an offer waits for the user (45000)
//   --share-sender-answer-ms N   how long a sender waits for the answer byte (45000)
//   --share-preamble-ms N        how long a receiver waits for a whole preamble (5000)
//   --fail-create TEXT           creating a window fails with TEXT (no notice can be shown)
// Every window made is printed as {"window": LABEL, "url": URL} and every window closed as
// {"closed": LABEL}.
#include <condition_variable>
#include <cstdio>
#include <iostream>
#include <mutex>
#include <string>
#include <string_view>

#include "app/register_commands.hpp"
#include "commands/app_handle.hpp"
#include "commands/command_table.hpp"
#include "core/fake_shell.hpp"
#include "core/json.hpp"
#include "page_tables.hpp"
#include "share/commands.hpp"
#include "share/share_service.hpp"

namespace {

std::mutex g_output;

void print_line(const std::string& line) {
  std::lock_guard lock(g_output);
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

std::string quoted(const std::string& text) { return core::to_compact(core::Json(text)); }

class Pending {
 public:
  void add() {
    std::lock_guard lock(m_mutex);
    ++m_count;
  }
  void done() {
    std::lock_guard lock(m_mutex);
    if (--m_count == 0) m_zero.notify_all();
  }
  void wait() {
    std::unique_lock lock(m_mutex);
    m_zero.wait(lock, [this] { return m_count == 0; });
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_zero;
  int m_count = 0;
};

void send(const commands::CommandTable& table, commands::AppHandle& app, const core::Json& request,
          std::optional<std::size_t> index, Pending& pending) {
  std::string suffix = index ? ",\"index\":" + std::to_string(*index) + "}" : "}";
  auto answer = [suffix](const core::Expected<std::string>& result) {
    if (result) {
      print_line("{\"reply\":" + *result + suffix);
    } else {
      print_line("{" + commands::error_members(result.error()) + suffix);
    }
  };
  if (!request.is_object() || !request.contains("cmd") || !request["cmd"].is_string()) {
    answer(std::unexpected(core::Error("harness: a call needs a string \"cmd\"")));
    return;
  }
  commands::CommandCall call;
  call.name = request["cmd"].get<std::string>();
  if (request.value("bytes", false)) {
    call.args = std::nullopt;
  } else {
    call.args = request.contains("args") ? request["args"] : core::Json::object();
  }
  pending.add();
  call.reply = [answer, &pending](core::Expected<std::string> result) {
    answer(result);
    pending.done();
  };
  std::string name = call.name;
  auto reply = call.reply;
  if (!commands::dispatch_command(table, app, std::move(call))) {
    reply(std::unexpected(core::Error(commands::command_not_found(name))));
  }
}

// The fake shell, telling the test which windows are made and closed.
class HarnessShell : public core::FakeShell {
 public:
  core::Expected<void> create_window(const core::WindowSpec& spec) override {
    auto made = FakeShell::create_window(spec);
    if (made) print_line("{\"window\":" + quoted(spec.label) + ",\"url\":" + quoted(spec.url) + "}");
    return made;
  }
  core::Expected<void> close_window(std::string_view label) override {
    auto closed = FakeShell::close_window(label);
    if (closed) print_line("{\"closed\":" + quoted(std::string(label)) + "}");
    return closed;
  }
};

struct Options {
  bool share = false;
  std::optional<long> answer_ms;
  std::optional<long> sender_answer_ms;
  std::optional<long> preamble_ms;
  std::optional<std::string> fail_create;
};

Options parse_options(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    bool has_value = i + 1 < argc;
    if (arg == "--share") {
      options.share = true;
    } else if (arg == "--share-answer-ms" && has_value) {
      options.answer_ms = std::stol(argv[++i]);
    } else if (arg == "--share-sender-answer-ms" && has_value) {
      options.sender_answer_ms = std::stol(argv[++i]);
    } else if (arg == "--share-preamble-ms" && has_value) {
      options.preamble_ms = std::stol(argv[++i]);
    } else if (arg == "--fail-create" && has_value) {
      options.fail_create = argv[++i];
    } else {
      std::fprintf(stderr, "kelto-cmd: unknown option %s\n", argv[i]);
      std::exit(2);
    }
  }
  return options;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::string_view(argv[1]) == "--list-commands") {
    app::AreaStates states = app::make_area_states();
    commands::CommandTable table;
    app::register_all_commands(table, states);
    for (const std::string& name : table.names()) print_line(name);
    return 0;
  }
  if (argc == 2 && std::string_view(argv[1]) == "--page-tables") {
    std::fputs(page_tables_module().c_str(), stdout);
    return 0;
  }
  Options options = parse_options(argc, argv);
  HarnessShell shell;
  if (options.fail_create) shell.fail_operation("create", *options.fail_create);
  shell.on_emit([](const core::FakeShell::Event& event) {
    std::string target = event.target.empty() ? "" : ",\"target\":" + quoted(event.target);
    print_line("{\"event\":" + quoted(event.name) + ",\"payload\":" + event.payload + target + "}");
  });
  core::TaskRuntime runtime;
  commands::AppHandle app(shell, runtime);
  app::AreaStates states = app::make_area_states();
  commands::CommandTable table;
  app::register_all_commands(table, states);
  std::unique_ptr<share::ShareService> share_service;
  if (options.share) {
    if (options.answer_ms) states.share.timings.user_answer = std::chrono::milliseconds(*options.answer_ms);
    if (options.sender_answer_ms) {
      states.share.timings.sender_answer = std::chrono::milliseconds(*options.sender_answer_ms);
    }
    if (options.preamble_ms) {
      states.share.timings.receiver_preamble = std::chrono::milliseconds(*options.preamble_ms);
    }
    share_service = share::start_app_share_service(shell, states.share, states.history, *states.desktop);
  }

  std::string line;
  while (std::getline(std::cin, line)) {
    if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
    auto request = core::parse_json(line);
    if (!request) {
      print_line("{\"error\":" + quoted("harness: " + request.error().message) + "}");
      continue;
    }
    Pending pending;
    if (request->is_array()) {
      for (std::size_t i = 0; i < request->size(); ++i) send(table, app, (*request)[i], i, pending);
    } else {
      send(table, app, *request, std::nullopt, pending);
    }
    pending.wait();
  }
  runtime.wait_idle();
  share_service.reset();
  return 0;
}

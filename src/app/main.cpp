#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "actions/file_action.hpp"
#include "app/headless.hpp"
#include "app/interactive.hpp"
#include "platform/desktop.hpp"
#include "process/command.hpp"

namespace {

int run_headless(int argc, char** argv) {
  std::vector<std::string> args(argv + 2, argv + argc);
  return app::run_headless_action(args, [](const app::HeadlessActionRequest& request) {
    auto desktop = platform::make_gio_desktop();
    std::optional<std::filesystem::path> output_dir;
    if (request.output_dir) output_dir = *request.output_dir;
    return actions::run_file_action(*desktop, request.action, request.paths, request.target, output_dir, {});
  });
}

}  // namespace

int main(int argc, char** argv) {
  // A write to a pipe whose reader is gone must fail with EPIPE, never end the program.
  process::ignore_sigpipe();
  // Chosen before anything else is built: a headless run needs no display and never meets a
  // running copy.
  if (argc >= 2 && std::string_view(argv[1]) == "--headless-action") return run_headless(argc, argv);
  return app::load_and_run_interactive(argc, argv);
}

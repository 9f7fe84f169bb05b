#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "actions/lean_file_action.hpp"
#include "app/file_actions_module.hpp"
#include "app/headless.hpp"
#include "app/interactive.hpp"
#include "process/command.hpp"

namespace {

int run_headless(int argc, char** argv) {
  std::vector<std::string> args(argv + 2, argv + argc);
  return app::run_headless_action(args, [](const app::HeadlessActionRequest& request) {
    std::optional<std::filesystem::path> output_dir;
    if (request.output_dir) output_dir = *request.output_dir;
    // What qpdf or ffmpeg do alone runs here; everything else needs the libraries of the module.
    auto lean = actions::run_lean_file_action(request.action, request.paths, request.target, output_dir, {});
    if (lean) return std::move(*lean);
    return app::run_file_action_in_module(request);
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

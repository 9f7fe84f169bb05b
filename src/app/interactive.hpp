#pragma once

namespace app {

// The program with its windows: hands the launch to a copy that runs already, or assembles the
// back end and the shell and runs the event loop until an exit. Returns the exit code.
int run_interactive(int argc, char** argv);

// Loads the interactive module that stands beside the program and runs `run_interactive` from it,
// so that only an interactive run loads the GUI libraries. Returns the exit code.
int load_and_run_interactive(int argc, char** argv);

}  // namespace app

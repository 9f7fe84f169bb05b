#pragma once

namespace app {

// The program with its windows: hands the launch to a copy that runs already, or assembles the
// back end and the shell and runs the event loop until an exit. Returns the exit code.
int run_interactive(int argc, char** argv);

}  // namespace app

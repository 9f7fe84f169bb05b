#pragma once

#include "core/shell.hpp"
#include "core/task_runtime.hpp"

namespace commands {

// What every command handler reaches the program through: the shell and the task runtime. The
// state an area needs is handed to its register function, never looked up here.
class AppHandle {
 public:
  AppHandle(core::Shell& shell, core::TaskRuntime& runtime) : m_shell(shell), m_runtime(runtime) {}

  core::Shell& shell() const { return m_shell; }
  core::TaskRuntime& runtime() const { return m_runtime; }

 private:
  core::Shell& m_shell;
  core::TaskRuntime& m_runtime;
};

}  // namespace commands

#pragma once

#include <map>
#include <memory>
#include <typeindex>

#include "core/shell.hpp"
#include "core/task_runtime.hpp"

namespace app {

// What a command handler reaches the program through: the shell, the task runtime and the
// managed state objects, looked up by their type.
class AppHandle {
 public:
  AppHandle(core::Shell& shell, core::TaskRuntime& runtime) : m_shell(shell), m_runtime(runtime) {}

  core::Shell& shell() const { return m_shell; }
  core::TaskRuntime& runtime() const { return m_runtime; }

  // Installed once at start, before any command can arrive.
  template <class T>
  void manage(std::shared_ptr<T> state) {
    m_states[std::type_index(typeid(T))] = std::move(state);
  }

  // The installed state object of type T, or nullptr when none is installed.
  template <class T>
  T* state() const {
    auto it = m_states.find(std::type_index(typeid(T)));
    return it == m_states.end() ? nullptr : static_cast<T*>(it->second.get());
  }

 private:
  core::Shell& m_shell;
  core::TaskRuntime& m_runtime;
  std::map<std::type_index, std::shared_ptr<void>> m_states;
};

}  // namespace app

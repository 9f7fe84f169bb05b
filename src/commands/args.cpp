#include "commands/args.hpp"

namespace commands {

const core::Json* Args::find(std::string_view key) const {
  if (!m_object->is_object()) return nullptr;
  auto it = m_object->find(std::string(key));
  return it == m_object->end() ? nullptr : &*it;
}

core::Error Args::wrap(std::string_view key, std::string_view reason) const {
  return core::Error(fmt::format("invalid args `{}` for command `{}`: {}", key, m_command, reason));
}

core::Error Args::bytes_error(std::string_view key) const {
  return wrap(
      key, fmt::format("command {} expected a value for key {} but the IPC call used a bytes payload", m_command, key));
}

}  // namespace commands

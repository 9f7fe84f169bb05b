/*
 * Looks up the arguments of a command call, checks those that name files and words the errors. The
 * path readers go through `required`, so a refused NUL byte is reported with the key and the
 * command, just as a missing key is.
 */
#include "commands/args.hpp"

#include "core/path_text.hpp"

namespace commands {

// Needs a non-null m_object, which `required` and `optional` check first. JSON that is not an
// object has no keys, so a required key counts as missing.
const core::Json* Args::find(std::string_view key) const {
  if (!m_object->is_object()) return nullptr;
  auto it = m_object->find(std::string(key));
  return it == m_object->end() ? nullptr : &*it;
}

core::Expected<std::string> Args::path(std::string_view key) const {
  return required(key, [](const core::Json& value) -> core::Expected<std::string> {
    auto text = core::decode_string(value);
    if (!text) return text;
    if (auto checked = core::refuse_nul_path(*text); !checked) return std::unexpected(checked.error());
    return text;
  });
}

core::Expected<std::vector<std::string>> Args::paths(std::string_view key) const {
  return required(key, [](const core::Json& value) -> core::Expected<std::vector<std::string>> {
    auto texts = core::decode_string_array(value);
    if (!texts) return texts;
    if (auto checked = core::refuse_nul_paths(*texts); !checked) return std::unexpected(checked.error());
    return texts;
  });
}

core::Error Args::wrap(std::string_view key, std::string_view reason) const {
  return core::Error(fmt::format("invalid args `{}` for command `{}`: {}", key, m_command, reason));
}

core::Error Args::bytes_error(std::string_view key) const {
  return wrap(
      key, fmt::format("command {} expected a value for key {} but the IPC call used a bytes payload", m_command, key));
}

}  // namespace commands

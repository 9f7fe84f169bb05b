#pragma once

#include <fmt/format.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/fields.hpp"
#include "core/json.hpp"

namespace commands {

// The arguments of one command call, read one key at a time. Every failure is already the whole
// argument error the call is answered with:
// "invalid args `{key}` for command `{command}`: {reason}".
class Args {
 public:
  // `object` is null when the call carried raw bytes instead of a JSON object.
  Args(std::string_view command, const core::Json* object) : m_command(command), m_object(object) {}

  template <class Decode>
  auto required(std::string_view key, Decode decode) const -> decltype(decode(std::declval<const core::Json&>())) {
    if (!m_object) return std::unexpected(bytes_error(key));
    const core::Json* value = find(key);
    if (!value) {
      return std::unexpected(wrap(key, fmt::format("command {} missing required key {}", m_command, key)));
    }
    auto decoded = decode(*value);
    if (!decoded) return std::unexpected(wrap(key, decoded.error().message));
    return decoded;
  }

  // Absent and null both mean none.
  template <class Decode>
  auto optional(std::string_view key, Decode decode) const
      -> core::Expected<std::optional<typename decltype(decode(std::declval<const core::Json&>()))::value_type>> {
    using T = typename decltype(decode(std::declval<const core::Json&>()))::value_type;
    if (!m_object) return std::unexpected(bytes_error(key));
    const core::Json* value = find(key);
    if (!value || value->is_null()) return std::optional<T>();
    auto decoded = decode(*value);
    if (!decoded) return std::unexpected(wrap(key, decoded.error().message));
    return std::optional<T>(std::move(*decoded));
  }

  core::Expected<bool> boolean(std::string_view key) const { return required(key, core::decode_bool); }
  core::Expected<std::string> string(std::string_view key) const { return required(key, core::decode_string); }
  core::Expected<std::vector<std::string>> strings(std::string_view key) const {
    return required(key, core::decode_string_array);
  }
  core::Expected<std::optional<std::string>> optional_string(std::string_view key) const {
    return optional(key, core::decode_string);
  }
  // A string or a list of strings that name files: a NUL byte is refused.
  core::Expected<std::string> path(std::string_view key) const;
  core::Expected<std::vector<std::string>> paths(std::string_view key) const;

  core::Expected<std::optional<std::uint64_t>> optional_u64(std::string_view key) const {
    return optional(key, core::decode_u64);
  }

  // Every member of a record with a field table, in table order: an optional member may be absent
  // or null, any other is required. The first failure is the error.
  template <core::Record T>
  core::Expected<T> record() const {
    return core::read_fields<T>(
        [&]<class Member>(std::string_view key, std::type_identity<Member>) -> core::Expected<Member> {
          if constexpr (core::is_optional<Member>::value) {
            return optional(key, core::decode_as<typename Member::value_type>);
          } else {
            return required(key, core::decode_as<Member>);
          }
        });
  }

  std::string_view command() const { return m_command; }

 private:
  const core::Json* find(std::string_view key) const;
  core::Error wrap(std::string_view key, std::string_view reason) const;
  core::Error bytes_error(std::string_view key) const;

  std::string m_command;
  const core::Json* m_object;
};

}  // namespace commands

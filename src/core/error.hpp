#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace core {

// A failure the user can read. `message` is the whole text, composed where the fault was found.
struct Error {
  std::string message;

  Error() = default;
  Error(std::string text) : message(std::move(text)) {}
  Error(const char* text) : message(text) {}

  friend bool operator==(const Error&, const Error&) = default;
};

template <class T>
using Expected = std::expected<T, Error>;

inline std::unexpected<Error> fail(std::string text) { return std::unexpected<Error>(std::move(text)); }

// The system's text for an errno value followed by " (os error N)".
std::string os_error_text(int code);

// `prefix` followed by the system's text for `code`.
std::unexpected<Error> os_error(std::string_view prefix, int code);

}  // namespace core

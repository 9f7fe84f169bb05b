#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace core {

// A failure the user can read. `message` is the whole text, composed where the fault was found.
// `code` names the failure where a caller (the page) tells failures apart; it travels beside the
// text and never changes it.
struct Error {
  std::string message;
  std::optional<std::string> code;

  Error() = default;
  Error(std::string text) : message(std::move(text)) {}
  Error(const char* text) : message(text) {}

  friend bool operator==(const Error&, const Error&) = default;
};

template <class T>
using Expected = std::expected<T, Error>;

inline std::unexpected<Error> fail(std::string text) { return std::unexpected<Error>(std::move(text)); }

inline std::unexpected<Error> fail_with_code(std::string code, std::string text) {
  Error error(std::move(text));
  error.code = std::move(code);
  return std::unexpected<Error>(std::move(error));
}

// A failure whose text is its code, as the result codes the page turns into sentences.
inline std::unexpected<Error> fail_with_code(std::string code) {
  std::string text = code;
  return fail_with_code(std::move(code), std::move(text));
}

// The system's text for an errno value followed by " (os error N)".
std::string os_error_text(int code);

// `prefix` followed by the system's text for `code`.
std::unexpected<Error> os_error(std::string_view prefix, int code);

}  // namespace core

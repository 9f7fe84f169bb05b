#include "core/error.hpp"

#include <fmt/format.h>

#include <cstring>

namespace core {

std::string os_error_text(int code) {
  char buffer[256];
  // GNU strerror_r may return a static string instead of filling the buffer.
  const char* text = strerror_r(code, buffer, sizeof buffer);
  return fmt::format("{} (os error {})", text, code);
}

std::unexpected<Error> os_error(std::string_view prefix, int code) {
  return fail(fmt::format("{}{}", prefix, os_error_text(code)));
}

}  // namespace core

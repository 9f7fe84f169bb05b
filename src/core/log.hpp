#pragma once

#include <fmt/format.h>

#include <functional>
#include <string_view>

namespace core {

// Diagnostic lines: one line each on the standard error stream, the newline added here. A test
// takes them instead through a sink, which sees every line from any thread until it is replaced.
void log_line(std::string_view line);

template <class... Args>
void log(fmt::format_string<Args...> format, Args&&... args) {
  log_line(fmt::format(format, std::forward<Args>(args)...));
}

using LogSink = std::function<void(std::string_view line)>;
// An empty sink sends the lines to the standard error stream again.
void set_log_sink(LogSink sink);

}  // namespace core

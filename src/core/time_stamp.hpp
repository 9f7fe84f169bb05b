#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace core {

using SystemTime = std::chrono::system_clock::time_point;

// Local time in a strftime pattern; "%3f" stands for the milliseconds, zero-padded to three digits.
std::string format_local_time(SystemTime when, std::string_view pattern);

// "%Y%m%d-%H%M%S-%3f", the stamp in generated names.
std::string local_time_stamp(SystemTime when = std::chrono::system_clock::now());

// Milliseconds since 1970-01-01 UTC.
std::int64_t unix_millis(SystemTime when = std::chrono::system_clock::now());

}  // namespace core

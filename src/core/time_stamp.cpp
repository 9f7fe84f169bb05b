/*
 * Turns a system clock time into local-time text, or into a count of milliseconds since the epoch.
 * The text takes two passes over the pattern: the milliseconds go in first, then strftime fills in
 * the rest.
 */
#include "core/time_stamp.hpp"

#include <fmt/format.h>

#include <ctime>

namespace core {

std::string format_local_time(SystemTime when, std::string_view pattern) {
  auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(when.time_since_epoch()).count();
  std::time_t seconds = static_cast<std::time_t>(millis / 1000);
  int fraction = static_cast<int>(millis % 1000);
  // Division truncates toward zero, so times before 1970 leave a negative remainder: -1 ms splits
  // into 0 s and -1, corrected to second -1 and fraction 999.
  if (fraction < 0) {
    fraction += 1000;
    seconds -= 1;
  }
  std::tm local{};
  localtime_r(&seconds, &local);

  // strftime knows no milliseconds: put them in by hand, then hand the rest over.
  std::string expanded;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (pattern.substr(i, 3) == "%3f") {
      expanded += fmt::format("{:03}", fraction);
      i += 2;
    } else if (pattern.substr(i, 2) == "%%") {
      // Both signs stay for strftime to reduce: "%%3f" comes out as the literal text "%3f".
      expanded += "%%";
      ++i;
    } else {
      expanded += pattern[i];
    }
  }
  char buffer[256];
  std::size_t length = std::strftime(buffer, sizeof buffer, expanded.c_str(), &local);
  return std::string(buffer, length);
}

std::string local_time_stamp(SystemTime when) { return format_local_time(when, "%Y%m%d-%H%M%S-%3f"); }

std::int64_t unix_millis(SystemTime when) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(when.time_since_epoch()).count();
}

}  // namespace core

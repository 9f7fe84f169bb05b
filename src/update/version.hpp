#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace update {

// A version read leniently: parts that do not fit the grammar count as 0.
struct ParsedVersion {
  std::vector<std::uint64_t> release;
  std::optional<std::vector<std::string>> pre_release;

  friend bool operator==(const ParsedVersion&, const ParsedVersion&) = default;
};

// Blanks trimmed, leading lower-case "v"s dropped, build metadata after "+" dropped, the
// pre-release after the first "-" split at ".", the release numbers split at ".".
ParsedVersion parse_version(std::string_view text);

// True exactly when `candidate` is newer than `current`: release numbers first (missing ones
// count as 0), then a release is newer than its pre-releases, then the pre-release identifiers
// pairwise (numeric ones by value and older than the others, the others by their bytes, a
// longer list newer than its prefix).
bool compare_versions(std::string_view candidate, std::string_view current);

// The version of this build.
std::string_view running_version();

}  // namespace update

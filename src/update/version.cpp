/*
 * Reads version texts leniently and decides whether one is newer than another. parse_version cuts
 * a text into release numbers and pre-release identifiers, and compare_versions parses both sides
 * and walks them in step until a difference decides. Equal versions are not newer, so an update
 * check does not offer the running version again.
 */
#include "update/version.hpp"

#include <algorithm>
#include <charconv>

#include "core/utf8_text.hpp"

namespace update {
namespace {

// Empty parts are kept: "1..2" gives "1", "" and "2", and an empty text gives one empty part. The
// views point into the caller's text.
std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  while (true) {
    std::size_t at = text.find(separator);
    parts.push_back(text.substr(0, at));
    if (at == std::string_view::npos) return parts;
    text.remove_prefix(at + 1);
  }
}

// The value of a part made only of decimal digits that fits in 64 bits.
std::optional<std::uint64_t> decimal(std::string_view text) {
  if (text.empty() || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  std::uint64_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Digits alone can still overflow: from_chars then reports an error, and the part counts as not
  // numeric.
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

ParsedVersion parse_version(std::string_view text) {
  text = core::trim_white_space(text);
  while (text.starts_with('v')) text.remove_prefix(1);
  // The metadata goes before the hyphen is sought, so the hyphen in "1.0+a-b" does not start a
  // pre-release. Without a "+", find gives npos and substr keeps the whole text.
  text = text.substr(0, text.find('+'));
  ParsedVersion parsed;
  std::size_t hyphen = text.find('-');
  if (hyphen != std::string_view::npos) {
    std::string_view pre = text.substr(hyphen + 1);
    // A hyphen with nothing after it, as in "1.2-", leaves a plain release.
    if (!pre.empty()) {
      parsed.pre_release.emplace();
      for (std::string_view identifier : split(pre, '.')) parsed.pre_release->emplace_back(identifier);
    }
    text = text.substr(0, hyphen);
  }
  // A part that is no number keeps its place as 0: "1.x.3" becomes 1, 0, 3.
  for (std::string_view part : split(text, '.')) parsed.release.push_back(decimal(part).value_or(0));
  return parsed;
}

bool compare_versions(std::string_view candidate_text, std::string_view current_text) {
  ParsedVersion candidate = parse_version(candidate_text);
  ParsedVersion current = parse_version(current_text);
  std::size_t numbers = std::max(candidate.release.size(), current.release.size());
  for (std::size_t i = 0; i < numbers; ++i) {
    std::uint64_t a = i < candidate.release.size() ? candidate.release[i] : 0;
    std::uint64_t b = i < current.release.size() ? current.release[i] : 0;
    if (a != b) return a > b;
  }
  if (!candidate.pre_release) return current.pre_release.has_value();
  if (!current.pre_release) return false;
  // Here `ours` belongs to the candidate and `theirs` to the current version.
  const auto& ours = *candidate.pre_release;
  const auto& theirs = *current.pre_release;
  for (std::size_t i = 0;; ++i) {
    // Equal lists end here with false. For "rc.1" against "rc" the next line answers true, since
    // the candidate has one identifier more.
    if (i >= ours.size()) return false;
    if (i >= theirs.size()) return true;
    if (ours[i] == theirs[i]) continue;
    auto a = decimal(ours[i]);
    auto b = decimal(theirs[i]);
    // By value "rc.10" is newer than "rc.2"; byte order would put it before.
    if (a && b) return *a > *b;
    if (a) return false;
    if (b) return true;
    // Plain byte order; a prefix is older than what extends it.
    return std::lexicographical_compare(
        theirs[i].begin(), theirs[i].end(), ours[i].begin(), ours[i].end(),
        [](char x, char y) { return static_cast<unsigned char>(x) < static_cast<unsigned char>(y); });
  }
}

std::string_view running_version() { return KELTO_APP_VERSION; }

}  // namespace update

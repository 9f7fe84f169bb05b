/*
 * Decides which addresses are the program's own pages, which local path an asset address names,
 * who may request it, and which bytes a Range header selects. The functions work on text and
 * numbers alone: they share no state and open no files, so whether a path exists is left to the
 * caller.
 */
#include "shell/page_origin.hpp"

#include <charconv>

#include "core/encoding.hpp"

namespace shell {

namespace {

// The whole text must be decimal digits: an empty text, a sign, "12x" or a value beyond 64 bits
// gives nothing.
std::optional<std::uint64_t> parse_number(std::string_view text) {
  std::uint64_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

bool is_page_url(std::string_view url) {
  if (!url.starts_with(kPageOrigin)) return false;
  std::string_view rest = url.substr(kPageOrigin.size());
  // The origin must end where the match ends; otherwise a longer host name or port beginning with
  // the same text would pass.
  return rest.empty() || rest.front() == '/' || rest.front() == '?' || rest.front() == '#';
}

core::Expected<std::filesystem::path> asset_path(std::string_view url) {
  if (!url.starts_with(kAssetPrefix)) return core::fail("The local file address is not on the asset scheme.");
  std::string_view encoded = url.substr(kAssetPrefix.size());
  // Cut before decoding, so an escaped %3F or %23 stays part of the file name.
  encoded = encoded.substr(0, encoded.find_first_of("?#"));
  auto decoded = core::percent_decode(encoded);
  if (!decoded) return core::fail("The local file address holds a broken escape.");
  if (decoded->find('\0') != std::string::npos) return core::fail("The local file path holds a NUL byte.");
  std::filesystem::path path(*decoded);
  if (!path.is_absolute()) return core::fail("The local file path is not absolute: " + *decoded);
  // Compares whole components after decoding: "/a/%2e%2e/b" is refused, "/a/..b" is allowed.
  for (const auto& part : path) {
    if (part == "..") return core::fail("The local file path has a parent-folder step: " + *decoded);
  }
  return path;
}

core::Expected<void> check_asset_requester(std::optional<std::string_view> page_url,
                                           std::optional<std::string_view> origin_header) {
  if (!page_url || !is_page_url(*page_url)) return core::fail("Local files are served to Kelto's own pages only.");
  // A missing Origin header is accepted; a missing page address is not.
  if (origin_header && *origin_header != kPageOrigin) {
    return core::fail("Local files are served to Kelto's own pages only.");
  }
  return {};
}

// Malformed or multiple ranges get the default answer. Both ends are inclusive: for 1000 bytes,
// "bytes=-200" gives 800 to 999 and "bytes=900-4999" gives 900 to 999.
RangeAnswer answer_range(std::optional<std::string_view> header, std::uint64_t size) {
  RangeAnswer whole;
  if (!header) return whole;
  std::string_view spec = *header;
  constexpr std::string_view unit = "bytes=";
  if (!spec.starts_with(unit)) return whole;
  spec.remove_prefix(unit.size());
  if (spec.find(',') != std::string_view::npos) return whole;
  std::size_t dash = spec.find('-');
  if (dash == std::string_view::npos) return whole;
  std::string_view first_text = spec.substr(0, dash);
  std::string_view last_text = spec.substr(dash + 1);

  RangeAnswer part{.kind = RangeAnswer::Kind::part};
  if (first_text.empty()) {
    auto suffix = parse_number(last_text);
    if (!suffix) return whole;
    if (*suffix == 0 || size == 0) return RangeAnswer{.kind = RangeAnswer::Kind::unsatisfiable};
    part.first = *suffix >= size ? 0 : size - *suffix;
    part.last = size - 1;
    return part;
  }
  auto first = parse_number(first_text);
  if (!first) return whole;
  std::optional<std::uint64_t> last;
  if (!last_text.empty()) {
    last = parse_number(last_text);
    if (!last || *last < *first) return whole;
  }
  // Also catches an empty file, so size - 1 below cannot wrap.
  if (*first >= size) return RangeAnswer{.kind = RangeAnswer::Kind::unsatisfiable};
  part.first = *first;
  part.last = last ? std::min(*last, size - 1) : size - 1;
  return part;
}

}  // namespace shell

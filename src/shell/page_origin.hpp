#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/error.hpp"

namespace shell {

// The origin of our own page files, and the scheme through which the page loads local files.
inline constexpr std::string_view kPageScheme = "kelto";
inline constexpr std::string_view kPageOrigin = "kelto://localhost";
inline constexpr std::string_view kAssetScheme = "kelto-asset";
inline constexpr std::string_view kAssetPrefix = "kelto-asset://localhost/";

// Whether an address is on our page origin: "kelto://localhost" or below "kelto://localhost/".
bool is_page_url(std::string_view url);

// The absolute path an asset address names ("kelto-asset://localhost/" and the percent-encoded
// path). Refused: another host, a relative path, a parent-folder step, a NUL byte.
core::Expected<std::filesystem::path> asset_path(std::string_view url);

// Local files go only to our own pages: the requesting web view must show our page origin, and a
// request that names its origin must name ours.
core::Expected<void> check_asset_requester(std::optional<std::string_view> page_url,
                                           std::optional<std::string_view> origin_header);

// What to answer a request with a "Range" header for a file of `size` bytes.
struct RangeAnswer {
  enum class Kind { whole, part, unsatisfiable };
  Kind kind = Kind::whole;
  std::uint64_t first = 0;
  std::uint64_t last = 0;  // inclusive
};

// A single range "bytes=A-B", "bytes=A-" or "bytes=-N". Anything else (several ranges, another
// unit, a malformed header) is answered with the whole file, as HTTP allows.
RangeAnswer answer_range(std::optional<std::string_view> header, std::uint64_t size);

}  // namespace shell

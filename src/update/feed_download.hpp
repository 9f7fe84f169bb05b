#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/error.hpp"

namespace update {

// `feed` cut before its last "/" (all of it when it has none), then "/" and `name`.
std::string sibling_url(std::string_view feed, std::string_view name);

// The address of kelto-update.sig beside the feed's manifest; none when no feed is configured.
std::optional<std::string> signature_url();

// The address of an installer beside the feed's manifest; its name must pass the artifact-name rule.
core::Expected<std::string> artifact_url(std::string_view file);

// How long a transfer may take and how much it may bring. The transfer gives up at
// timeout + slack; its error names the timeout alone.
struct DownloadLimits {
  std::chrono::milliseconds timeout;
  std::chrono::milliseconds slack{std::chrono::seconds(10)};
  std::uint64_t max_bytes = 0;
};

// The manifest and its signature: 20 s, at most 256 KiB.
inline constexpr DownloadLimits kManifestLimits{std::chrono::seconds(20), std::chrono::seconds(10), 262144};

// Told the bytes on disk so far; called at most every 250 ms, and only when the file has grown.
using ProgressReport = std::function<void(std::uint64_t downloaded)>;

// Fetches `url` (https, or http to this machine only; redirects to https only) into a new file
// at `destination`, made executable for its owner, with `max_bytes` as the installer's size:
// more is refused while it streams. A failed transfer leaves no file behind.
core::Expected<void> download_artifact(std::string_view url, const std::filesystem::path& destination,
                                       const DownloadLimits& limits, const ProgressReport& progress);

// Fetches `url` into a temporary file of its own, created exclusively and always removed, and
// gives its text, which must be UTF-8 of at most `limits.max_bytes` bytes.
core::Expected<std::string> fetch_to_temp(std::string_view url, const DownloadLimits& limits = kManifestLimits);

}  // namespace update

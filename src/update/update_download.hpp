#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "core/error.hpp"
#include "update/feed_download.hpp"
#include "update/records.hpp"
#include "update/update_state.hpp"

namespace update {

// The first of this platform's keys that the manifest lists, with its artifact.
std::optional<std::pair<std::string, Artifact>> find_platform_artifact(const ReleaseManifest& manifest);

// The installer's transfer: 600 s, and never more bytes than the manifest gives.
DownloadLimits installer_limits(std::uint64_t size);

// Fetches the artifact into `destination` with progress events, verifies its size and SHA-256
// and makes the status "ready". A file that fails the verification is deleted.
core::Expected<UpdateStatus> download_update(UpdateState& state, const Emit& emit, const ReleaseManifest& manifest,
                                             const std::filesystem::path& destination, const Artifact& artifact,
                                             const DownloadLimits& limits);

// The whole download of the installer that the last check of this run found. A build without a
// release key refuses, since it could not tell a forged manifest from ours.
core::Expected<UpdateStatus> download_latest_update(UpdateState& state, const Emit& emit, std::string_view release_key,
                                                    std::optional<DownloadLimits> limits = std::nullopt);

}  // namespace update

#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.hpp"
#include "update/records.hpp"

namespace update {

// Reads the manifest text and refuses one this build cannot use: no version, another schema, or
// an artifact (of any platform) with an unsafe name, no size or no usable SHA-256. The values
// are kept as they stand.
core::Expected<ReleaseManifest> parse_release_manifest(std::string_view text);

// The keys under which this build looks for its installer, most wanted first: "linux-" and the
// machine this build was made for ("linux-x86_64", "linux-aarch64").
std::vector<std::string> platform_artifact_keys();

// The status a manifest gives against the running version: "current", "available" or
// "unavailable", with this platform's artifact, `path` as the downloaded file and `is_signed` as
// the manifest's signature check found it.
UpdateStatus build_update_status(const ReleaseManifest& manifest, const std::optional<std::filesystem::path>& path,
                                 bool is_signed);

}  // namespace update

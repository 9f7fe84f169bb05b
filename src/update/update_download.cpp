/*
 * Turns the manifest kept by the last check into a verified installer on disk.
 * download_latest_update settles the preconditions (release key, stored manifest, platform
 * artifact, file name, folder) and passes a fixed destination to download_update, which transfers,
 * verifies and then publishes "ready" through set_update_status. A failure at any step returns an
 * error and leaves the stored status as it was.
 */
#include "update/update_download.hpp"

#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/utf8_text.hpp"
#include "update/artifact.hpp"
#include "update/manifest.hpp"

namespace update {
namespace {

void emit_progress(const Emit& emit, std::uint64_t downloaded, std::uint64_t total, const char* state) {
  emit("update://progress", core::to_json(UpdateProgress{downloaded, total, state}));
}

}  // namespace

std::optional<std::pair<std::string, Artifact>> find_platform_artifact(const ReleaseManifest& manifest) {
  // The order of the platform's keys is the order of preference: the first one listed wins,
  // whatever else the manifest offers.
  for (const std::string& key : platform_artifact_keys()) {
    if (auto found = manifest.artifacts.find(key); found != manifest.artifacts.end()) return *found;
  }
  return std::nullopt;
}

DownloadLimits installer_limits(std::uint64_t size) {
  return DownloadLimits{std::chrono::seconds(600), std::chrono::seconds(10), size};
}

core::Expected<UpdateStatus> download_update(UpdateState& state, const Emit& emit, const ReleaseManifest& manifest,
                                             const std::filesystem::path& destination, const Artifact& artifact,
                                             const DownloadLimits& limits) {
  emit_progress(emit, 0, artifact.size, "downloading");
  auto url = artifact_url(artifact.file);
  if (!url) return std::unexpected(url.error());
  auto report = [&](std::uint64_t downloaded) { emit_progress(emit, downloaded, artifact.size, "downloading"); };
  if (auto done = download_artifact(*url, destination, limits, report); !done) return std::unexpected(done.error());
  struct stat info {};
  // This size feeds the progress event alone, so a failed lstat counts as 0 here and the
  // verification below gives the verdict.
  std::uint64_t found = ::lstat(destination.c_str(), &info) == 0 ? static_cast<std::uint64_t>(info.st_size) : 0;
  emit_progress(emit, found, artifact.size, "verifying");
  // The file goes before the error returns, so a rejected download does not stay under the
  // installer's name.
  if (auto verified = verify_downloaded_update(destination, artifact.size, artifact.sha256); !verified) {
    ::unlink(destination.c_str());
    return core::fail(verified.error().message + " The download was discarded.");
  }
  auto digest = sha256_file_hex(destination);
  if (!digest) return std::unexpected(digest.error());
  UpdateStatus status = build_update_status(manifest, destination, state.latest_manifest_signed());
  status.state = "ready";
  // The "ready" status carries the digest of the file on disk as its message.
  status.message = std::move(*digest);
  return set_update_status(state, emit, std::move(status));
}

core::Expected<UpdateStatus> download_latest_update(UpdateState& state, const Emit& emit, std::string_view release_key,
                                                    std::optional<DownloadLimits> limits) {
  if (core::is_blank(release_key)) {
    return core::fail("This build carries no release key, so it does not download updates.");
  }
  auto manifest = state.latest_manifest();
  if (!manifest) return core::fail("Run a check for updates first.");
  auto chosen = find_platform_artifact(*manifest);
  if (!chosen) return core::fail(fmt::format("Release {} has no artifact for this platform.", manifest->version));
  // The name comes from the manifest and becomes the last part of a path, so it is checked before
  // it is joined to the folder.
  auto name = is_safe_artifact_name(chosen->second.file);
  if (!name) return core::fail("The manifest names an unsafe artifact file.");
  auto folder = updates_folder();
  if (!folder) return std::unexpected(folder.error());
  return download_update(state, emit, *manifest, *folder / *name, chosen->second,
                         limits.value_or(installer_limits(chosen->second.size)));
}

}  // namespace update

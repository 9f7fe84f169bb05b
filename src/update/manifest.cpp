/*
 * Turns manifest text into a checked release, and a release into the status that is reported.
 * Parsing refuses the whole manifest at its first unusable value, so the status can take over an
 * artifact's name, digest and size without checking them again. The version comparison and the
 * choice of artifact are independent of each other, so a release that is not newer still reports
 * its artifact's details.
 */
#include "update/manifest.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "core/utf8_text.hpp"
#include "update/artifact.hpp"
#include "update/feed_url.hpp"
#include "update/version.hpp"

namespace update {
namespace {

constexpr std::uint32_t kSchema = 1;

bool is_sha256_text(std::string_view text) {
  return text.size() == 64 && std::all_of(text.begin(), text.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
         });
}

// Text for the page: what is not valid UTF-8 becomes U+FFFD, one per ill-formed sequence.
std::string valid_text(std::string_view text) {
  if (core::is_valid_utf8(text)) return std::string(text);
  std::string out;
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t length = 1;
    unsigned char lead = static_cast<unsigned char>(text[i]);
    // The lead byte tells how long the sequence claims to be: 0xC3 gives 2, 0xE2 gives 3, 0xF0
    // gives 4. A stray continuation byte keeps length 1 and fails the validity check below.
    if (lead >= 0xC0) length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
    if (lead < 0x80 || (i + length <= text.size() && core::is_valid_utf8(text.substr(i, length)))) {
      out.append(text.substr(i, lead < 0x80 ? 1 : length));
      i += lead < 0x80 ? 1 : length;
      continue;
    }
    out += "\xEF\xBF\xBD";
    // Continuation bytes after the bad one are dropped with it, so E2 82 41 becomes one U+FFFD
    // followed by A.
    ++i;
    while (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) ++i;
  }
  return out;
}

}  // namespace

core::Expected<ReleaseManifest> parse_release_manifest(std::string_view text) {
  auto manifest = read_release_manifest(text);
  if (!manifest) return core::fail("Malformed manifest: " + manifest.error().message);
  if (core::is_blank(manifest->version)) return core::fail("The manifest carries no version.");
  // The record has already been read in full here, so a manifest of another schema that lacks a
  // required field is reported as malformed instead.
  if (manifest->schema != kSchema) {
    return core::fail(
        fmt::format("Manifest schema {} is not supported by this build (expected {}).", manifest->schema, kSchema));
  }
  for (const auto& [key, artifact] : manifest->artifacts) {
    if (!is_safe_artifact_name(artifact.file)) return core::fail("The manifest names an unsafe artifact file.");
    if (artifact.size == 0) return core::fail(fmt::format("{} has no usable size.", artifact.file));
    if (!is_sha256_text(artifact.sha256)) return core::fail(fmt::format("{} has no usable SHA256.", artifact.file));
  }
  return manifest;
}

// Settled at compile time: a 32-bit ARM build looks for linux-armhf even on a 64-bit kernel.
std::vector<std::string> platform_artifact_keys() {
#if defined(__x86_64__)
  return {"linux-x86_64"};
#elif defined(__aarch64__)
  return {"linux-aarch64"};
#elif defined(__arm__)
  return {"linux-armhf"};
#elif defined(__i386__)
  return {"linux-i686"};
#elif defined(__riscv) && __riscv_xlen == 64
  return {"linux-riscv64"};
#else
  return {"linux"};
#endif
}

UpdateStatus build_update_status(const ReleaseManifest& manifest, const std::optional<std::filesystem::path>& path,
                                 bool is_signed) {
  std::vector<std::string> keys = platform_artifact_keys();
  // Both pointers lead into `manifest` and are set together; they stay null when no key matches.
  const std::string* chosen_key = nullptr;
  const Artifact* chosen = nullptr;
  for (const std::string& key : keys) {
    if (auto found = manifest.artifacts.find(key); found != manifest.artifacts.end()) {
      chosen_key = &found->first;
      chosen = &found->second;
      break;
    }
  }
  UpdateStatus status;
  bool newer = compare_versions(manifest.version, running_version());
  // The version decides first: without a newer release the state is "current" even if this
  // platform has no artifact.
  if (!newer) {
    status.state = "current";
  } else if (chosen) {
    status.state = "available";
  } else {
    status.state = "unavailable";
    status.message =
        fmt::format("Release {} has no artifact for this platform ({}).", manifest.version, fmt::join(keys, " or "));
  }
  status.current_version = std::string(running_version());
  status.available_version = manifest.version;
  status.notes = manifest.notes;
  status.date = manifest.date;
  if (chosen) {
    status.file_name = chosen->file;
    status.sha256 = chosen->sha256;
    status.size = chosen->size;
    status.artifact_key = *chosen_key;
  }
  // Linux paths are plain bytes and need not be UTF-8, while a status is written out as JSON text.
  if (path) status.path = valid_text(path->native());
  status.feed_url = update_feed_url();
  status.is_signed = is_signed;
  return status;
}

}  // namespace update

#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "core/error.hpp"
#include "core/json.hpp"

namespace update {

// One installer of a release, as the manifest lists it under its platform key.
struct Artifact {
  std::string file;
  std::string sha256;
  std::uint64_t size = 0;

  friend bool operator==(const Artifact&, const Artifact&) = default;
};

// The content of kelto-update.json.
struct ReleaseManifest {
  std::uint32_t schema = 0;
  std::string version;
  std::string date;
  std::string notes;
  std::map<std::string, Artifact> artifacts;  // by platform key, in byte order

  friend bool operator==(const ReleaseManifest&, const ReleaseManifest&) = default;
};

// The self-update's state as the page, the tray and the notice file see it.
struct UpdateStatus {
  std::string state;  // "current", "available", "unavailable", "ready" or "error"
  std::string current_version;
  std::string available_version;
  std::string file_name;
  std::uint64_t size = 0;
  std::string sha256;
  std::string notes;
  std::string date;
  std::optional<std::string> path;
  std::string message;
  std::string feed_url;
  bool is_signed = false;
  std::string artifact_key;

  friend bool operator==(const UpdateStatus&, const UpdateStatus&) = default;
};

// The payload of "update://progress".
struct UpdateProgress {
  std::uint64_t downloaded = 0;
  std::uint64_t total = 0;
  std::string state;  // "downloading" or "verifying"
};

// The reply of a check.
struct UpdateCheckResult {
  UpdateStatus status;
  bool download_ready = false;
};

// Strict readers: one JSON value with only blanks around it, no byte-order mark, every required
// key once, exact types and widths; unknown keys are passed over. The error is the fault with its
// line and column. A record may also be given as an array of its values in field order.
core::Expected<ReleaseManifest> read_release_manifest(std::string_view text);
core::Expected<UpdateStatus> read_update_status(std::string_view text);

// The records in their compact form: keys in order, every field present, no white space.
core::Json to_json(const UpdateStatus& status);
core::Json to_json(const UpdateProgress& progress);
core::Json to_json(const UpdateCheckResult& result);
std::string to_text(const UpdateStatus& status);

}  // namespace update

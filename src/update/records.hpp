#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "core/error.hpp"
#include "core/fields.hpp"
#include "core/json.hpp"

namespace update {

// One installer of a release, as the manifest lists it under its platform key.
struct Artifact {
  std::string file;
  std::string sha256;
  std::uint64_t size = 0;

  friend bool operator==(const Artifact&, const Artifact&) = default;
  static constexpr std::string_view record_name = "struct Artifact";
  static constexpr auto fields() {
    return std::tuple{core::field("file", &Artifact::file), core::field("sha256", &Artifact::sha256),
                      core::field("size", &Artifact::size)};
  }
};

// The content of kelto-update.json.
struct ReleaseManifest {
  std::uint32_t schema = 0;
  std::string version;
  std::string date;
  std::string notes;
  std::map<std::string, Artifact> artifacts;  // by platform key, in byte order

  friend bool operator==(const ReleaseManifest&, const ReleaseManifest&) = default;
  static constexpr std::string_view record_name = "struct ReleaseManifest";
  static constexpr auto fields() {
    return std::tuple{core::field("schema", &ReleaseManifest::schema),
                      core::field("version", &ReleaseManifest::version), core::field("date", &ReleaseManifest::date),
                      core::field("notes", &ReleaseManifest::notes),
                      core::field("artifacts", &ReleaseManifest::artifacts)};
  }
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
  static constexpr std::string_view record_name = "struct UpdateStatus";
  static constexpr auto fields() {
    return std::tuple{core::field("state", &UpdateStatus::state),
                      core::field("currentVersion", &UpdateStatus::current_version),
                      core::field("availableVersion", &UpdateStatus::available_version),
                      core::field("fileName", &UpdateStatus::file_name),
                      core::field("size", &UpdateStatus::size),
                      core::field("sha256", &UpdateStatus::sha256),
                      core::field("notes", &UpdateStatus::notes),
                      core::field("date", &UpdateStatus::date),
                      core::field("path", &UpdateStatus::path),
                      core::field("message", &UpdateStatus::message),
                      core::field("feedUrl", &UpdateStatus::feed_url),
                      core::field("signed", &UpdateStatus::is_signed),
                      core::field("artifactKey", &UpdateStatus::artifact_key)};
  }
};

// The payload of "update://progress".
struct UpdateProgress {
  std::uint64_t downloaded = 0;
  std::uint64_t total = 0;
  std::string state;  // "downloading" or "verifying"

  static constexpr auto fields() {
    return std::tuple{core::field("downloaded", &UpdateProgress::downloaded),
                      core::field("total", &UpdateProgress::total), core::field("state", &UpdateProgress::state)};
  }
};

// The reply of a check.
struct UpdateCheckResult {
  UpdateStatus status;
  bool download_ready = false;

  static constexpr auto fields() {
    return std::tuple{core::field("status", &UpdateCheckResult::status),
                      core::field("downloadReady", &UpdateCheckResult::download_ready)};
  }
};

// Strict readers: one JSON value with only blanks around it, no byte-order mark, every required
// key once, exact types and widths; unknown keys are passed over. The error is the fault with its
// line and column. A record may also be given as an array of its values in field order.
core::Expected<ReleaseManifest> read_release_manifest(std::string_view text);
core::Expected<UpdateStatus> read_update_status(std::string_view text);

// The compact form of a status (core::to_json writes every record): keys in order, every field
// present, no white space.
std::string to_text(const UpdateStatus& status);

}  // namespace update

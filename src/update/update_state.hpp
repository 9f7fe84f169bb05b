#pragma once

#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "core/error.hpp"
#include "core/json.hpp"
#include "update/records.hpp"

namespace update {

// Sends an event to every window; its failure is the caller's to ignore.
using Emit = std::function<void(std::string_view event, const core::Json& payload)>;

// The self-update's state of the moment: the status the page sees, the manifest of the last
// check that got through, and whether it was signed. Each slot has a lock of its own, and no
// lock is held beyond one copy in or out.
class UpdateState {
 public:
  std::optional<UpdateStatus> status() const;
  void store_status(UpdateStatus status);
  std::optional<UpdateStatus> take_status();

  std::optional<ReleaseManifest> latest_manifest() const;
  bool latest_manifest_signed() const;
  void store_manifest(ReleaseManifest manifest, bool is_signed);

 private:
  mutable std::mutex m_status_lock;
  std::optional<UpdateStatus> m_status;
  mutable std::mutex m_manifest_lock;
  std::optional<ReleaseManifest> m_manifest;
  mutable std::mutex m_signed_lock;
  bool m_signed = false;
};

// update-notice.json beside settings.json; none when that folder is unknown.
std::optional<std::filesystem::path> update_notice_path();

// "Kelto Updates" in this user's private temporary folder (mode 0700, owner checked), created
// when missing.
core::Expected<std::filesystem::path> updates_folder();

// Stores `status`, writes the notice file for "available" and "ready" (atomically) and deletes it
// otherwise, announces "update://status"; gives the status back.
UpdateStatus set_update_status(UpdateState& state, const Emit& emit, UpdateStatus status);

// The status of a failed check.
UpdateStatus error_update_status(std::string message);

// Brings back the notice an earlier run left, when update checks are on and it still offers a
// newer version; a "ready" notice whose installer is gone comes back "available".
void restore_update_notice(UpdateState& state, const Emit& emit, bool update_check_enabled);

// Forgets the status, deletes the installer it names when that lies directly in the updates
// folder under a safe name, deletes the notice file and announces null.
void discard_update(UpdateState& state, const Emit& emit);

}  // namespace update

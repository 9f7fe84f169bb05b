/*
 * Holds the update status and manifest in memory and mirrors the status into a notice file that
 * outlives the run. set_update_status stores, writes or deletes the notice, then announces;
 * restore_update_notice reads it back at a later start, and discard_update undoes all of it. The
 * slots of UpdateState are copied in and out under their locks, so file work and events happen
 * with none held.
 */
#include "update/update_state.hpp"

#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "core/file_io.hpp"
#include "core/file_write.hpp"
#include "core/folders.hpp"
#include "core/utf8_text.hpp"
#include "update/artifact.hpp"
#include "update/feed_url.hpp"
#include "update/version.hpp"

namespace update {
namespace {

// Far beyond any status; a larger notice is not one of ours.
constexpr std::size_t kMaxNoticeBytes = 1 << 20;

// These two states still offer something after a restart. Any other state, such as "error", makes
// set_update_status delete the notice.
bool keeps_notice(std::string_view state) { return state == "available" || state == "ready"; }

// lstat does not follow links, so a symbolic link fails here even when it points to a regular
// file.
bool is_regular_file(const std::filesystem::path& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

}  // namespace

std::optional<UpdateStatus> UpdateState::status() const {
  std::lock_guard lock(m_status_lock);
  return m_status;
}

void UpdateState::store_status(UpdateStatus status) {
  std::lock_guard lock(m_status_lock);
  m_status = std::move(status);
}

std::optional<UpdateStatus> UpdateState::take_status() {
  std::lock_guard lock(m_status_lock);
  // Reading and emptying under one lock means that two callers cannot both receive the same
  // status.
  return std::exchange(m_status, std::nullopt);
}

std::optional<ReleaseManifest> UpdateState::latest_manifest() const {
  std::lock_guard lock(m_manifest_lock);
  return m_manifest;
}

bool UpdateState::latest_manifest_signed() const {
  std::lock_guard lock(m_signed_lock);
  return m_signed;
}

void UpdateState::store_manifest(ReleaseManifest manifest, bool is_signed) {
  {
    // The inner block ends this lock before the next is taken; no thread holds both, so their
    // order cannot deadlock.
    std::lock_guard lock(m_manifest_lock);
    m_manifest = std::move(manifest);
  }
  std::lock_guard lock(m_signed_lock);
  m_signed = is_signed;
}

std::optional<std::filesystem::path> update_notice_path() {
  auto folder = core::app_config_dir();
  if (!folder) return std::nullopt;
  return *folder / "update-notice.json";
}

core::Expected<std::filesystem::path> updates_folder() {
  auto base = core::user_temp_dir();
  if (!base) return base;
  std::filesystem::path folder = *base / "Kelto Updates";
  // The folder normally remains from an earlier download, so EEXIST is no failure; the checks
  // below judge what is there.
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
    return core::os_error(fmt::format("Could not create {}: ", folder.string()), errno);
  }
  struct stat info {};
  if (::lstat(folder.c_str(), &info) != 0) {
    return core::os_error(fmt::format("Could not read {}: ", folder.string()), errno);
  }
  // The mask 0077 picks the rights of group and others: mode 0700 leaves 0 and passes, 0755 leaves
  // 0055 and is refused. A link fails S_ISDIR, since lstat describes the link itself.
  if (!S_ISDIR(info.st_mode) || info.st_uid != ::getuid() || (info.st_mode & 0077) != 0) {
    return core::fail(fmt::format("{} is not a private folder of this user.", folder.string()));
  }
  return folder;
}

UpdateStatus set_update_status(UpdateState& state, const Emit& emit, UpdateStatus status) {
  // Stored before it is announced, so a listener that asks for the status on the event gets this
  // one.
  state.store_status(status);
  if (auto notice = update_notice_path()) {
    if (keeps_notice(status.state)) {
      std::error_code ignored;
      std::filesystem::create_directories(notice->parent_path(), ignored);
      (void)core::replace_file_atomically(*notice, to_text(status));
    } else {
      ::unlink(notice->c_str());
    }
  }
  emit("update://status", core::to_json(status));
  return status;
}

UpdateStatus error_update_status(std::string message) {
  UpdateStatus status;
  status.state = "error";
  status.current_version = std::string(running_version());
  status.message = std::move(message);
  status.feed_url = update_feed_url();
  return status;
}

void restore_update_notice(UpdateState& state, const Emit& emit, bool update_check_enabled) {
  if (!update_check_enabled) return;
  auto notice = update_notice_path();
  if (!notice) return;
  auto text = core::read_file(*notice, kMaxNoticeBytes);
  if (!text || !core::is_valid_utf8(*text)) return;
  auto status = read_update_status(*text);
  if (!status) return;
  // The comparison is strict: once 1.3.0 runs, a notice offering 1.3.0 is no longer newer and is
  // deleted.
  if (!compare_versions(status->available_version, running_version())) {
    ::unlink(notice->c_str());
    return;
  }
  // The notice may have been written by an earlier build, so its current version is replaced by
  // the running one.
  status->current_version = std::string(running_version());
  if (status->state == "ready" && (!status->path || !is_regular_file(*status->path))) {
    status->state = "available";
    status->path.reset();
  }
  // Stored directly and not through set_update_status, so the notice file keeps its text even when
  // "ready" became "available" here.
  state.store_status(*status);
  emit("update://status", core::to_json(*status));
}

void discard_update(UpdateState& state, const Emit& emit) {
  auto status = state.take_status();
  if (status && status->path) {
    std::filesystem::path installer(*status->path);
    auto folder = updates_folder();
    std::string name = installer.filename().string();
    // Only a file of our own making goes: directly in the updates folder, under a safe name.
    if (folder && installer.parent_path() == *folder && core::is_valid_utf8(name) && is_safe_artifact_name(name)) {
      ::unlink(installer.c_str());
    }
  }
  if (auto notice = update_notice_path()) ::unlink(notice->c_str());
  emit("update://status", core::Json(nullptr));
}

}  // namespace update

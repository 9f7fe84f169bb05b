/*
 * Runs one check for a new release: fetch the manifest and its signature, verify, parse, then
 * store. The signature covers the raw text, so verification comes before parsing, and only a
 * manifest that passed both reaches the shared state. The check runs as a job, and success and
 * failure alike end in a status that is set.
 */
#include "update/update_check.hpp"

#include "update/feed_download.hpp"
#include "update/feed_url.hpp"
#include "update/manifest.hpp"
#include "update/signature.hpp"

namespace update {

core::Expected<ReleaseManifest> check_for_update(UpdateState& state, std::string_view release_key) {
  std::string feed = update_feed_url();
  if (feed.empty()) return core::fail("This build has no update feed configured.");
  auto text = fetch_to_temp(feed);
  if (!text) return std::unexpected(text.error());
  // A signature that cannot be fetched counts as none; the verification decides what that means.
  std::optional<std::string> signature;
  if (auto address = signature_url()) {
    if (auto fetched = fetch_to_temp(*address)) signature = std::move(*fetched);
  }
  // An empty key gives false, not an error, so the manifest is then stored as unsigned.
  auto is_signed = verify_manifest_signature(release_key, *text, signature);
  if (!is_signed) return std::unexpected(is_signed.error());
  auto manifest = parse_release_manifest(*text);
  if (!manifest) return manifest;
  state.store_manifest(*manifest, *is_signed);
  return manifest;
}

UpdateCheckResult run_update_check(core::TaskRuntime& runtime, UpdateState& state, const Emit& emit,
                                   std::string_view release_key) {
  auto checked = runtime.run_job([&] { return check_for_update(state, release_key); });
  std::string failure;
  // The outer result is the job's own failure, the inner one the check's.
  if (!checked) {
    failure = checked.error();
  } else if (!*checked) {
    failure = checked->error().message;
  } else {
    UpdateStatus status = build_update_status(**checked, std::nullopt, state.latest_manifest_signed());
    // Taken before `status` is moved away below.
    bool ready = status.state == "available";
    return {set_update_status(state, emit, std::move(status)), ready};
  }
  return {set_update_status(state, emit, error_update_status(std::move(failure))), false};
}

}  // namespace update

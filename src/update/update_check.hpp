#pragma once

#include <string_view>

#include "core/error.hpp"
#include "core/task_runtime.hpp"
#include "update/records.hpp"
#include "update/update_state.hpp"

namespace update {

// Fetches the manifest and then its signature, verifies the signature with `release_key` before
// anything of the manifest is read, parses it and keeps it (with its signed flag) for a download.
core::Expected<ReleaseManifest> check_for_update(UpdateState& state, std::string_view release_key);

// One whole check: its outcome, a failure included, becomes the stored and announced status.
UpdateCheckResult run_update_check(core::TaskRuntime& runtime, UpdateState& state, const Emit& emit,
                                   std::string_view release_key);

}  // namespace update

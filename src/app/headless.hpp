#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/error.hpp"
#include "core/json.hpp"
#include "core/records.hpp"

namespace app {

// The request file of `kelto --headless-action REQUEST.json`.
struct HeadlessActionRequest {
  std::string action;
  std::vector<std::string> paths;
  std::optional<std::string> target;
  std::optional<std::string> output_dir;
  std::string report;
};

// Decodes the request: an object with the keys "action", "paths", "target", "outputDir",
// "report", or an array of those five values. Errors read as the JSON reader's, with a position.
core::Expected<HeadlessActionRequest> decode_headless_request(std::string_view text);

// {"error", "ok", "outcome"}, members sorted, two-space indent, no final line break.
std::string headless_report_text(const core::Expected<core::FileActionOutcome>& result);

using RunAction = std::function<core::Expected<core::FileActionOutcome>(const HeadlessActionRequest&)>;

// Runs the mode for the arguments after the program name and returns the exit code: 0 the action
// succeeded, 1 it failed (both with the report written), 2 the request or the report failed.
int run_headless_action(const std::vector<std::string>& args, const RunAction& run);

}  // namespace app

/*
 * Carries out one file action described by a JSON request file and writes its outcome to a report
 * file. run_headless_action reads the request, has decode_headless_request check it, hands it to
 * the run callback and saves the text that headless_report_text makes of the result. The exit code
 * is 0 when the action succeeded, 1 when it failed and the report says so, and 2 when there was no
 * argument, no usable request or no report written.
 */
#include "app/headless.hpp"

#include <fmt/format.h>

#include <cstdio>

#include "core/file_io.hpp"
#include "core/file_write.hpp"
#include "core/log.hpp"
#include "core/path_text.hpp"

namespace app {
namespace {

constexpr const char* kShape = "struct HeadlessActionRequest";
constexpr const char* kArrayShape = "struct HeadlessActionRequest with 5 elements";

// Null gives an empty optional, which is a success; anything else is left to decode_string.
core::Expected<std::optional<std::string>> optional_string(const core::Json& value) {
  if (value.is_null()) return std::optional<std::string>();
  auto text = core::decode_string(value);
  if (!text) return std::unexpected(text.error());
  return std::optional<std::string>(std::move(*text));
}

// The members that name files refuse a NUL byte, as every command does.
core::Expected<std::string> decode_path(const core::Json& value) {
  auto text = core::decode_string(value);
  if (!text) return text;
  if (auto checked = core::refuse_nul_path(*text); !checked) return std::unexpected(checked.error());
  return text;
}

core::Expected<std::vector<std::string>> decode_paths(const core::Json& value) {
  auto texts = core::decode_string_array(value);
  if (!texts) return texts;
  if (auto checked = core::refuse_nul_paths(*texts); !checked) return std::unexpected(checked.error());
  return texts;
}

core::Expected<std::optional<std::string>> optional_path(const core::Json& value) {
  auto text = optional_string(value);
  // Passes on both a decoding error and an empty optional, so the text dereferenced below is
  // there.
  if (!text || !*text) return text;
  if (auto checked = core::refuse_nul_path(**text); !checked) return std::unexpected(checked.error());
  return text;
}

}  // namespace

core::Expected<HeadlessActionRequest> decode_headless_request(std::string_view text) {
  auto located = core::parse_json_located(text);
  if (!located) return std::unexpected(located.error());
  const core::Json& value = located->value;
  // Gives the location text for an error in one member: where that member ends, or the end of the
  // whole value when no end is recorded for it. With two recorded ends, at(1) uses the second and
  // at(2) falls back to located->end.
  auto at = [&](std::size_t member) {
    return core::location_text(member < located->member_ends.size() ? located->member_ends[member] : located->end);
  };
  auto failed = [](const core::Error& error, const std::string& where) {
    return std::unexpected(core::Error(error.message + where));
  };

  HeadlessActionRequest request;
  // A request may also be an array, with its members told apart by position alone: action, paths,
  // target, output folder, report. All five must stand there, so a target or folder that is not
  // wanted is written as null.
  if (value.is_array()) {
    if (value.size() != 5) {
      // With seven elements the error points at index 5, the first one too many. With three it
      // reads "invalid length 3, expected struct HeadlessActionRequest with 5 elements" and points
      // at the end of the value.
      if (value.size() > 5) return core::fail("trailing characters" + at(5));
      return core::fail(fmt::format("invalid length {}, expected {}{}", value.size(), kArrayShape,
                                    core::location_text(located->end)));
    }
    auto action = core::decode_string(value[0]);
    if (!action) return failed(action.error(), at(0));
    auto paths = decode_paths(value[1]);
    if (!paths) return failed(paths.error(), at(1));
    auto target = optional_string(value[2]);
    if (!target) return failed(target.error(), at(2));
    auto output_dir = optional_path(value[3]);
    if (!output_dir) return failed(output_dir.error(), at(3));
    auto report = decode_path(value[4]);
    if (!report) return failed(report.error(), at(4));
    return HeadlessActionRequest{std::move(*action), std::move(*paths), std::move(*target), std::move(*output_dir),
                                 std::move(*report)};
  }
  if (!value.is_object()) {
    return std::unexpected(core::Error(core::invalid_type(value, kShape).message + core::location_text(located->end)));
  }

  // Members in the order they stand in the file, so that an error points at its own value.
  bool seen_action = false, seen_paths = false, seen_report = false;
  // Counts every member, also those whose key is unknown and skipped below, so that it stays in
  // step with member_ends.
  std::size_t index = 0;
  for (auto it = value.begin(); it != value.end(); ++it, ++index) {
    const std::string& key = it.key();
    if (key == "action") {
      auto action = core::decode_string(it.value());
      if (!action) return failed(action.error(), at(index));
      request.action = std::move(*action);
      seen_action = true;
    } else if (key == "paths") {
      auto paths = decode_paths(it.value());
      if (!paths) return failed(paths.error(), at(index));
      request.paths = std::move(*paths);
      seen_paths = true;
    } else if (key == "target") {
      auto target = optional_string(it.value());
      if (!target) return failed(target.error(), at(index));
      request.target = std::move(*target);
    } else if (key == "outputDir") {
      auto output_dir = optional_path(it.value());
      if (!output_dir) return failed(output_dir.error(), at(index));
      request.output_dir = std::move(*output_dir);
    } else if (key == "report") {
      auto report = decode_path(it.value());
      if (!report) return failed(report.error(), at(index));
      request.report = std::move(*report);
      seen_report = true;
    }
  }
  // A missing target or outputDir is no error and stays empty, the same as null. The other three
  // must be named, though an empty list of paths passes here. When several are missing, the error
  // names the first in this order: without paths and report it names `paths`.
  std::string end = core::location_text(located->end);
  if (!seen_action) return core::fail("missing field `action`" + end);
  if (!seen_paths) return core::fail("missing field `paths`" + end);
  if (!seen_report) return core::fail("missing field `report`" + end);
  return request;
}

std::string headless_report_text(const core::Expected<core::FileActionOutcome>& result) {
  core::Json report = core::Json::object();
  // All three members are written for either result: a success has a null "error", a failure a
  // null "outcome".
  report["ok"] = result.has_value();
  report["outcome"] = result ? core::to_json(*result) : core::Json(nullptr);
  report["error"] = result ? core::Json(nullptr) : core::Json(result.error().message);
  return core::to_pretty_sorted(report);
}

int run_headless_action(const std::vector<std::string>& args, const RunAction& run) {
  if (args.empty()) return 2;
  auto bytes = core::read_file(args[0], std::size_t{1} << 30);
  if (!bytes) {
    core::log("headless action request failed: {}", bytes.error().message);
    return 2;
  }
  // The report path is part of the request, so a request that cannot be decoded leaves no report,
  // just the log line and the exit code.
  auto request = decode_headless_request(*bytes);
  if (!request) {
    core::log("headless action request failed: {}", request.error().message);
    return 2;
  }

  // A failed action does not return early: its error has to reach the report first.
  auto result = run(*request);

  std::filesystem::path report_path(request->report);
  // A bare name such as "report.json" has no parent path, and so no folder to create.
  if (report_path.has_parent_path()) {
    std::error_code ignored;  // the write below reports what went wrong
    std::filesystem::create_directories(report_path.parent_path(), ignored);
  }
  // Through a temporary file and a rename: the report is always whole, and a link (or another
  // name of the same file) standing under its name is replaced, never written through. Only the
  // caller that waits for this process reads it, so it need not wait for the disk.
  if (auto written = core::replace_file_atomically(report_path, headless_report_text(result), core::Sync::none);
      !written) {
    core::log("headless action report failed: {}", written.error().message);
    return 2;
  }
  // Reached once the report is written, so a caller that sees 0 or 1 can read it.
  return result ? 0 : 1;
}

}  // namespace app

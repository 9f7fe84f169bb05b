#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "actions/converter.hpp"
#include "actions/file_routes.hpp"
#include "actions/progress.hpp"
#include "core/error.hpp"
#include "core/records.hpp"

namespace actions {

// The file actions that need neither libvips nor poppler: qpdf and ffmpeg do their work. The
// headless program carries only these and loads the rest of the file actions when a request
// needs them, so that most of its requests start without loading a hundred libraries.

// One file of the per-file loop and the action on it.
struct FileJob {
  std::string_view action;
  const ConvertRequest& request;
};
using FileHandler = core::Expected<std::filesystem::path> (*)(const FileJob& job);
using RouteLookup = FileHandler (*)(std::string_view action, std::string_view category);

// The per-file loop: the action applied to each existing regular file of the request in turn, one
// output per file, "outcomeSaved". The first failure ends the whole request; an action that `routes`
// has no handler for in a file's category fails with "Unsupported action: {action}".
core::Expected<core::FileActionOutcome> run_each_file(std::string_view action, const std::vector<std::string>& paths,
                                                      const std::optional<std::string>& target,
                                                      const std::optional<std::filesystem::path>& output_dir,
                                                      const Progress& progress, RouteLookup routes);

// One request as both roads receive it.
struct ActionRequest {
  std::string_view action;
  const std::vector<std::string>& paths;
  const std::optional<std::string>& target;
  const std::optional<std::filesystem::path>& output_dir;
  const Progress& progress;
};

// The outcome of a lean set's work (the merge of PDFs, split), or none when the work does not take
// the request (a merge of anything but PDFs) or is no lean set's.
std::optional<core::Expected<core::FileActionOutcome>> run_lean_set(Work work, const ActionRequest& request);

// The handler of a lean per-file work (PDF rotate and clean, the ffmpeg edits of video and audio
// and their conversion); none for any other work.
FileHandler lean_file_handler(Work work);

// The whole file action when this road carries it: the refusals of every request (no files, a NUL
// byte in a path, "errNotAFile" for a folder, FIFO, device or link loop given to any action but
// open and reveal), then the lean rows of the route table: the sets, and the per-file actions
// whose every file has a lean row. None when the request needs the rest of `run_file_action`,
// which starts here too, so that a request gets the same result on either road.
std::optional<core::Expected<core::FileActionOutcome>> run_lean_file_action(
    std::string_view action, const std::vector<std::string>& paths, const std::optional<std::string>& target,
    const std::optional<std::filesystem::path>& output_dir, const Progress& progress);

}  // namespace actions

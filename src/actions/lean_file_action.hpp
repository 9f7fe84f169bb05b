#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "actions/converter.hpp"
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

// The per-file handlers of this road: PDF rotate and clean, the ffmpeg edits of video and audio
// and their conversion. None for any other action and category.
FileHandler lean_route_for(std::string_view action, std::string_view category);

// The whole file action when this road carries it: the refusals of every request (no files, a NUL
// byte in a path, "errNotAFile" for a folder, FIFO, device or link loop given to any action but
// open and reveal), the merge of PDFs, split, and the per-file actions whose every file has a
// handler here. None when the request needs the rest of `run_file_action`, which starts here too,
// so that a request gets the same result on either road.
std::optional<core::Expected<core::FileActionOutcome>> run_lean_file_action(
    std::string_view action, const std::vector<std::string>& paths, const std::optional<std::string>& target,
    const std::optional<std::filesystem::path>& output_dir, const Progress& progress);

}  // namespace actions

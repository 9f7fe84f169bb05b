#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.hpp"
#include "documents/progress.hpp"
#include "runtime/tool_locator.hpp"

namespace documents {

// One target format of Pandoc: the extension it writes, the writer named with "-t" (none:
// Pandoc chooses by the output's extension) and the options that follow.
struct PandocTarget {
  std::string_view extension;
  std::string_view writer;
  bool standalone = false;
  bool self_contained = false;
  bool pdf_engine = false;
};

// "md"/"markdown", "txt", "html", "rtf", "docx", "pdf", in any letter case; none for the rest.
std::optional<PandocTarget> pandoc_target(std::string_view target);

// Pandoc's arguments, in order: the source, "--resource-path" and its folder (only when the
// source names one), "-t" and the writer, "--standalone", "--self-contained", "--pdf-engine" and
// the engine, "-o" and the output.
std::vector<std::string> pandoc_arguments(const std::filesystem::path& source, const PandocTarget& target,
                                          const std::optional<std::filesystem::path>& engine,
                                          const std::filesystem::path& output);

// Converts a document into `target` and returns the path written: "{stem}.{extension}" (" 2",
// " 3", ... when taken) in `output_dir` or beside the source. Pages files are refused; a PDF to
// "docx" becomes a Word document of page images when it holds an image, else of its text layer;
// everything else goes through Pandoc. `progress` hears only the page-image route.
core::Expected<std::filesystem::path> convert_document(const std::filesystem::path& source, std::string_view target,
                                                       const std::optional<std::filesystem::path>& output_dir,
                                                       const PageProgress& progress,
                                                       runtime::ToolLocator& tools = runtime::process_tool_locator());

}  // namespace documents

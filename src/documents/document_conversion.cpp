/*
 * Converts documents by running Pandoc, with two separate routes for a PDF that is to become a
 * Word file. `convert_document` picks the route; the result is written under a scratch name and
 * moved into place once the writer has succeeded. The text route writes the PDF's text to a
 * temporary Markdown file and goes through `convert_document` a second time. Tools are looked up
 * before an output is claimed, and a scratch file left by a failed step is removed.
 */
#include "documents/document_conversion.hpp"

#include <fmt/format.h>

#include <cerrno>
#include <cstdio>

#include "core/file_write.hpp"
#include "core/folders.hpp"
#include "core/output_naming.hpp"
#include "core/path_text.hpp"
#include "core/uuid.hpp"
#include "documents/pdf_to_word.hpp"
#include "pdf/pdf_document.hpp"
#include "pdf/pdf_text.hpp"
#include "pdf/poppler_tools.hpp"
#include "process/command.hpp"

namespace documents {
namespace fs = std::filesystem;

namespace {

constexpr const char* kNoPandoc =
    "Document conversion needs pandoc. Install it from Settings > Runtime Components or add it to your PATH.";
constexpr const char* kNoPdfEngine =
    "PDF output needs a Pandoc PDF engine. Install Typst from Settings > Runtime Components or add a supported "
    "engine to your PATH.";

// The error is dropped because the outcome is already decided when this cleanup runs, and the file
// may not even exist.
void remove_quietly(const fs::path& path) {
  std::error_code ignored;
  fs::remove(path, ignored);
}

fs::path absolute_or_same(const fs::path& path) {
  std::error_code error;
  fs::path absolute = fs::absolute(path, error);
  return error ? path : absolute;
}

// A result is written aside: under a hidden name marked for this writer's life (by our own
// writer), or by a program under a hidden scratch name of its own beside that marked name, and
// moved into its free name only when whole. A kill never leaves an empty or half-written file
// under a result's name, the move never replaces a file that appeared meanwhile, and a program
// that wrote nothing is told apart from one that did.
struct ClaimedOutput {
  core::AsideOutput aside;
  fs::path scratch;
};

core::Expected<ClaimedOutput> claim_output(const fs::path& source, const std::optional<fs::path>& output_dir,
                                           std::string_view extension, std::string_view purpose) {
  auto claimed = core::AsideOutput::create(source, output_dir, "", extension);
  if (!claimed) return std::unexpected(claimed.error());
  // The result arrives under the scratch name, so nothing is written through the claimed file's
  // own descriptor.
  claimed->file() = core::UniqueFd();
  // The random part keeps conversions running side by side apart, and the real extension at the
  // end lets Pandoc choose its writer for targets that name none.
  fs::path scratch =
      claimed->path().parent_path() / fmt::format(".kelto-{}-{}.{}", purpose, core::uuid_v4(), extension);
  return ClaimedOutput{std::move(*claimed), std::move(scratch)};
}

// Moves the finished scratch file into the free name. Error: "Could not name the output file: {}".
core::Expected<fs::path> settle(ClaimedOutput& output) {
  auto named = output.aside.publish_instead(output.scratch);
  if (!named) remove_quietly(output.scratch);
  return named;
}

bool is_existing_file(const fs::path& path) {
  std::error_code error;
  return fs::is_regular_file(path, error);
}

core::Expected<fs::path> page_images_to_word(const fs::path& source, const std::optional<fs::path>& output_dir,
                                             const PageProgress& progress, runtime::ToolLocator& tools) {
  if (!tools.find(pdf::kPdftoppm))
    return core::fail("PDF to Word needs Poppler (pdftoppm). Install it from Settings > Runtime Components.");
  auto output = claim_output(source, output_dir, "docx", "docx");
  if (!output) return std::unexpected(output.error());
  if (auto written = pdf_to_word(source, output->scratch, progress); !written) {
    remove_quietly(output->scratch);
    return std::unexpected(written.error());
  }
  return settle(*output);
}

// The detour through Markdown ends after one step: the second call sees an "md" source and goes to
// Pandoc. Its result carries the temporary file's random stem, so it is named after `source` at
// the end.
core::Expected<fs::path> text_layer_to_word(const fs::path& source, const std::optional<fs::path>& output_dir,
                                            runtime::ToolLocator& tools) {
  auto text = pdf::extract_pdf_text(source);
  if (!text) return std::unexpected(text.error());
  auto base = core::user_temp_dir();
  if (!base) return std::unexpected(base.error());
  fs::path markdown = *base / fmt::format("kelto-pdf-{}.md", core::uuid_v4());
  if (auto written = core::write_new_file(markdown, *text); !written) {
    return core::fail(core::os_error_text(written.error()));
  }
  // Passed on explicitly, because without an output folder the inner call would put the result
  // beside the temporary Markdown file. A bare "a.pdf" has no parent path, hence the ".".
  fs::path folder = output_dir.value_or(source.parent_path());
  if (folder.empty()) folder = ".";
  auto produced = convert_document(markdown, "docx", folder, {}, tools);
  // Removed before the result is looked at, so it goes on success and failure alike.
  remove_quietly(markdown);
  if (!produced) return produced;
  return core::name_output_file(*produced, source, folder);
}

}  // namespace

// The views in the result point at string literals, not into `lower`, so they stay valid after the
// return.
std::optional<PandocTarget> pandoc_target(std::string_view target) {
  std::string lower = core::ascii_lower(target);
  if (lower == "md" || lower == "markdown") return PandocTarget{.extension = "md", .writer = "gfm"};
  if (lower == "txt") return PandocTarget{.extension = "txt", .writer = "plain"};
  if (lower == "html")
    return PandocTarget{.extension = "html", .writer = "html", .standalone = true, .self_contained = true};
  if (lower == "rtf") return PandocTarget{.extension = "rtf", .standalone = true};
  if (lower == "docx") return PandocTarget{.extension = "docx"};
  if (lower == "pdf") return PandocTarget{.extension = "pdf", .pdf_engine = true};
  return std::nullopt;
}

std::vector<std::string> pandoc_arguments(const fs::path& source, const PandocTarget& target,
                                          const std::optional<fs::path>& engine, const fs::path& output) {
  // Paths go to Pandoc absolute, so that no file name is ever read as an option.
  std::vector<std::string> arguments{absolute_or_same(source).string()};
  // Pandoc looks for relative images in its working directory by default; this points it at the
  // source's own folder.
  if (!source.parent_path().empty()) {
    arguments.push_back("--resource-path");
    arguments.push_back(absolute_or_same(source.parent_path()).string());
  }
  if (!target.writer.empty()) {
    arguments.push_back("-t");
    arguments.emplace_back(target.writer);
  }
  if (target.standalone) arguments.push_back("--standalone");
  if (target.self_contained) arguments.push_back("--self-contained");
  if (target.pdf_engine && engine) {
    arguments.push_back("--pdf-engine");
    arguments.push_back(engine->string());
  }
  arguments.push_back("-o");
  arguments.push_back(absolute_or_same(output).string());
  return arguments;
}

core::Expected<fs::path> convert_document(const fs::path& source, std::string_view target,
                                          const std::optional<fs::path>& output_dir, const PageProgress& progress,
                                          runtime::ToolLocator& tools) {
  std::string extension = core::extension_text(source).value_or("");
  if (extension == "pages") return core::fail("Pages files are not supported directly. Export as DOCX first.");
  // Pandoc can produce PDF but does not read it, so this pair must branch off before the general
  // route.
  if (extension == "pdf" && core::ascii_lower(target) == "docx") {
    auto images = pdf::pdf_has_images(source);
    if (!images) return std::unexpected(images.error());
    return *images ? page_images_to_word(source, output_dir, progress, tools)
                   : text_layer_to_word(source, output_dir, tools);
  }

  std::optional<PandocTarget> format = pandoc_target(target);
  if (!format) return core::fail(fmt::format("Unsupported document format: {}", core::ascii_lower(target)));
  std::optional<fs::path> engine;
  // Only PDF output needs an engine; for the other targets `engine` stays empty and no such option
  // is passed.
  if (format->pdf_engine) {
    engine = runtime::find_pdf_engine(tools);
    if (!engine) return core::fail(kNoPdfEngine);
  }
  std::optional<fs::path> pandoc = tools.find("pandoc");
  if (!pandoc) return core::fail(kNoPandoc);

  auto output = claim_output(source, output_dir, format->extension, "pandoc");
  if (!output) return std::unexpected(output.error());
  auto child =
      process::converter_command(*pandoc).args(pandoc_arguments(source, *format, engine, output->scratch)).spawn();
  // Pandoc never ran here, so there is no scratch file to remove.
  if (!child) return core::fail("Could not run pandoc: " + child.error().message);
  auto status = child->wait();
  if (!status) {
    remove_quietly(output->scratch);
    return core::fail("Could not run pandoc: " + status.error().message);
  }
  // An exit status of 0 is not enough: without a regular file at the scratch path there is nothing
  // to publish.
  if (*status != 0 || !is_existing_file(output->scratch)) {
    remove_quietly(output->scratch);
    return core::fail(
        fmt::format("Could not convert {} to {}. The source may be damaged or contain unsupported content.",
                    source.string(), core::ascii_upper(format->extension)));
  }
  return settle(*output);
}

}  // namespace documents

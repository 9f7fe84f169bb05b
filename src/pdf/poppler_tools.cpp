/*
 * Asks Poppler's command-line tools about a PDF and reads the answers out of their text output.
 * Both questions about a file go through one shared helper that finds and runs the tool, then hand
 * its output to a parser that sees only text and needs no tool. The parsers share a line walker
 * that stops at the first line that settles the answer.
 */
#include "pdf/poppler_tools.hpp"

#include <chrono>

#include "core/ascii_text.hpp"
#include "process/output_text.hpp"
#include "process/runner.hpp"
#include "runtime/tool_locator.hpp"

namespace pdf {
namespace {

constexpr std::chrono::seconds kQueryTimeout{15};

// The standard output of a successful run of `tool`, as text; none on any failure.
std::optional<std::string> query(const char* tool, const std::vector<std::string>& arguments) {
  std::optional<std::filesystem::path> program = runtime::find_tool(tool);
  if (!program) return std::nullopt;
  auto output = process::run_command(*program, arguments, kQueryTimeout);
  if (!output || output->status != 0) return std::nullopt;
  return process::lossy_utf8(output->stdout);
}

template <class F>
void for_each_line(std::string_view text, F&& visit) {
  while (!text.empty()) {
    // On the last line without a newline `end` is npos, which substr takes as "the rest", so that
    // line is visited too.
    std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (visit(line)) return;
    // This must come before remove_prefix: npos + 1 wraps to 0, which would remove nothing and
    // repeat the same line forever.
    if (end == std::string_view::npos) return;
    text.remove_prefix(end + 1);
  }
}

}  // namespace

std::vector<std::string> pdftoppm_arguments(std::string_view format_switch, std::string_view dpi,
                                            const std::filesystem::path& pdf, const std::filesystem::path& folder) {
  return {std::string(format_switch), "-r", std::string(dpi), "-scale-to", "1800", pdf.string(),
          (folder / "Page").string()};
}

std::optional<std::uint32_t> page_count_from_pdfinfo(std::string_view output) {
  std::optional<std::uint32_t> count;
  for_each_line(output, [&](std::string_view line) {
    line = core::trim_ascii_space(line);
    if (!line.starts_with("Pages:")) return false;
    // "Pages:" is six characters, so "Pages:   12" leaves "   12", trimmed to "12". The first such
    // line ends the search even when its number does not parse.
    count = core::parse_u32(core::trim_ascii_space(line.substr(6)));
    return true;
  });
  return count;
}

bool listing_has_image_row(std::string_view listing) {
  bool found = false;
  for_each_line(listing, [&](std::string_view line) {
    line = core::trim_ascii_space(line);
    std::size_t end = 0;
    while (end < line.size() && !core::is_ascii_space(line[end])) ++end;
    // True ends the walk, so no later line can overwrite a row that was found.
    found = core::parse_u32(line.substr(0, end)).has_value();
    return found;
  });
  return found;
}

std::optional<std::uint32_t> pdfinfo_page_count(const std::filesystem::path& pdf) {
  auto output = query(kPdfinfo, {pdf.string()});
  if (!output) return std::nullopt;
  return page_count_from_pdfinfo(*output);
}

std::optional<bool> pdfimages_lists_an_image(const std::filesystem::path& pdf) {
  auto output = query(kPdfimages, {"-list", pdf.string()});
  if (!output) return std::nullopt;
  return listing_has_image_row(*output);
}

}  // namespace pdf

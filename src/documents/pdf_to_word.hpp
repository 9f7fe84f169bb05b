#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "core/error.hpp"
#include "documents/progress.hpp"
#include "process/command.hpp"

namespace documents {

// How closely the renderer is watched. The limits count from the start, or from the last new
// page: a renderer that writes no page within `start_limit`, or no further page within
// `stall_limit`, is stopped.
struct RendererWatch {
  std::chrono::milliseconds poll{100};
  std::chrono::seconds start_limit{15};
  std::chrono::seconds stall_limit{90};
};

// The first "Pages:" line of pdfinfo's output, trimmed, that gives a count above 0.
std::optional<std::uint32_t> page_count_from_pdfinfo(std::string_view output);

// The page count from pdfinfo, else from the loaded document's page tree (which may be 0).
// Error: the text of load_pdf.
core::Expected<std::uint32_t> pdf_page_count(const std::filesystem::path& pdf);

// The entries of `folder` whose extension is "jpg" in any letter case, unsorted; none for a
// folder that cannot be read.
std::vector<std::filesystem::path> collect_rendered_pages(const std::filesystem::path& folder);

// Kills the renderer's process group and waits up to 3 seconds for it to end.
void stop_renderer(process::Child& child);

// Renders every page of `pdf` to a JPEG with pdftoppm in a "kelto-pdf-docx-{uuid}" folder of the
// temporary folder, and writes them as a Word document of page images to `target`. `reporter`
// (optional) hears (pages seen, pages in all, false) while pages appear and (n, n, true) when
// the document is being packed. The folder is removed on every outcome, and `target` on failure.
core::Expected<void> pdf_to_word(const std::filesystem::path& pdf, const std::filesystem::path& target,
                                 const PageProgress& reporter, const RendererWatch& watch = {});

}  // namespace documents

#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/error.hpp"
#include "documents/slide_xml.hpp"

namespace documents {

struct Slide {
  std::uint32_t number = 0;
  std::vector<SlideBlock> blocks;
};

struct PresentationLimits {
  std::size_t max_entry_bytes = 64 * 1024 * 1024;   // one slide part, uncompressed
  std::size_t max_total_bytes = 256 * 1024 * 1024;  // all slide parts together
  SlideLimits slide;                                // also caps the cells of the padded tables
};

// The number a slide part's name gives ("ppt/slides/slide12.xml": 12), none when it names no
// number.
std::optional<std::uint32_t> slide_number_from_name(std::string_view name);

// "## Slide N", then the slide's paragraphs and pipe tables, or "_No text on this slide._".
// Error: kPresentationTooLarge when the padded tables would hold more than `max_cells` cells.
core::Expected<std::string> slides_markdown(const std::vector<Slide>& slides, std::size_t max_cells);

// Turns the slides of a PPTX package into "{stem} (markdown).md" (" 2", " 3", ... when taken) in
// `output_dir` or beside the source, and returns its path. Nothing is written unless every slide
// was read. Errors: "Save the presentation as PPTX before converting it." (ppt, key), the system's
// text, "Could not read presentation: {}", "Could not read presentation entry: {}", the ZIP
// reader's text, the slide texts, "No slides were found in this presentation.", the texts of
// output naming, kPresentationTooLarge.
core::Expected<std::filesystem::path> presentation_to_markdown(const std::filesystem::path& source,
                                                               const std::optional<std::filesystem::path>& output_dir,
                                                               const PresentationLimits& limits = {});

}  // namespace documents

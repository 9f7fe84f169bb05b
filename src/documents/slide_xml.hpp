#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/error.hpp"

namespace documents {

// One paragraph of slide text outside tables: trimmed, never empty, already cell-escaped.
struct SlideParagraph {
  std::string text;
  friend bool operator==(const SlideParagraph&, const SlideParagraph&) = default;
};

// A table: rows of cell texts as collected (not yet escaped); at least one row, and every row has
// a cell that is not blank.
struct SlideTable {
  std::vector<std::vector<std::string>> rows;
  friend bool operator==(const SlideTable&, const SlideTable&) = default;
};

using SlideBlock = std::variant<SlideParagraph, SlideTable>;

// What a crafted slide may make the walk hold. Slides of real decks stay far below.
struct SlideLimits {
  std::size_t max_grid_span = 1000;   // columns one cell may span, and cells one row may hold
  std::size_t max_cells = 1'000'000;  // table cells, spans included, over the whole walk
  std::size_t max_depth = 256;        // element nesting
};

// The one text for every limit of a presentation.
inline constexpr const char* kPresentationTooLarge = "This presentation is too large to convert safely.";

// The paragraphs and tables of one slide part, in document order. Elements are matched by the
// local part of their name ("p", "t", "tbl", "tr", "tc"), whatever the prefix. Errors: "Could not
// parse slide XML: {}" with the reader's text, or kPresentationTooLarge.
core::Expected<std::vector<SlideBlock>> slide_xml_to_markdown(std::string_view xml, const SlideLimits& limits = {});

}  // namespace documents

#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

#include "core/error.hpp"
#include "pdf/images_to_pdf.hpp"

namespace pdf {

// The per-file edits of a PDF: each loads the whole document, changes it in memory and writes it
// as a new file "{stem} ({suffix}).pdf" beside the source or in `output_dir`. A failure leaves no
// output behind.

// Turns every page a quarter clockwise. A page's rotation is what a viewer shows: its own integer
// /Rotate, else the nearest one inherited from the page tree, else 0; each page then gets its own
// /Rotate of that plus 90. Errors: the texts of load_pdf, qpdf's text for a broken page tree,
// output naming's texts, "Could not save rotated PDF: {}".
core::Expected<std::filesystem::path> rotate_pdf(const std::filesystem::path& source,
                                                 const std::optional<std::filesystem::path>& output_dir);

// Removes the document information (/Info of the trailer) and the catalog's XMP /Metadata.
// Errors as rotate_pdf, with "Could not save cleaned PDF: {}".
core::Expected<std::filesystem::path> strip_pdf_metadata(const std::filesystem::path& source,
                                                         const std::optional<std::filesystem::path>& output_dir);

// Re-encodes the large plain images as JPEG at quality 60 within 1440 x 1440, compresses the
// unfiltered streams and writes only the reachable objects; keeps the result only when it is
// smaller than the source. Errors: as rotate_pdf with "Could not save compressed PDF: {}", the
// system's text when a size cannot be read, "Re-encoding {} embedded image(s) did not make this
// PDF smaller." and "This PDF is already optimized.".
core::Expected<std::filesystem::path> compress_pdf(const std::filesystem::path& source,
                                                   const std::optional<std::filesystem::path>& output_dir);

// The /Rotate a page gets from rotate_pdf, given the rotation it shows now.
std::int64_t quarter_turn_from(std::int64_t rotation);

// The longest side compress_pdf leaves an image. Images whose pixels would take more than
// kMaxDecodedImageBytes are left as they are, unread.
inline constexpr std::uint32_t kCompressedImageSide = 1440;

}  // namespace pdf

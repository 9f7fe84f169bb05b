#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.hpp"

namespace documents {

struct PixelSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// The page every section of the document gets, in twips, from the first page image: the short
// side is 11906 twips (A4's width) and the long side follows the image's aspect ratio.
struct DocxPage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool landscape = false;
};
DocxPage docx_page_for(PixelSize first);

// A picture's extent in EMU (635 to a twip): the image scaled to fit a box as wide as the page and
// 4 twips less high, at least one twip each way.
struct PictureExtent {
  std::uint64_t cx = 0;
  std::uint64_t cy = 0;
};
PictureExtent picture_extent(const DocxPage& page, PixelSize image);

// The document title: the PDF's stem, or "PDF" when it has none or it is not UTF-8.
std::string docx_title(const std::filesystem::path& source);

// The XML parts of the package, byte for byte.
std::string content_types_xml();
std::string package_relationships_xml();
std::string document_xml(const DocxPage& page, const std::vector<PixelSize>& images);
std::string document_relationships_xml(std::size_t pages);
std::string core_properties_xml(std::string_view title);
std::string app_properties_xml();

// The pixel size that a page image's header gives; the file's format is told by its content.
// Error: "Could not read {}: {}" with the image library's text.
core::Expected<PixelSize> image_pixel_size(const std::filesystem::path& image);

// Writes a Word document with one page image per page, each its own section, to `output`
// (replacing any file there). The images are streamed into the package unchanged. Errors: the
// image texts, "No PDF pages were rendered.", the system's text, the ZIP writer's text. A failure
// once the package is being written may leave a file at `output`: the caller removes it.
core::Expected<void> write_page_images_docx(const std::filesystem::path& source,
                                            const std::vector<std::filesystem::path>& pages,
                                            const std::filesystem::path& output);

}  // namespace documents

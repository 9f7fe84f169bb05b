#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.hpp"

namespace pdf {

// How pdftoppm writes the pages of one target, and the extension they end with.
struct PageImageFormat {
  std::string format_switch;       // "-png", "-jpeg", "-tiff"
  std::string rendered_extension;  // what pdftoppm writes: "png", "jpg", "tif"
  std::string final_extension;     // "heic" and "heif" are made from the PNG pages by ImageMagick
};

// png; jpg and jpeg; tif and tiff; heic; heif, in any ASCII case. None for anything else.
std::optional<PageImageFormat> page_image_format(std::string_view target);

// "Page 001.png": the position from 1, at least three digits.
std::string page_file_name(std::size_t position, std::string_view extension);

inline constexpr std::chrono::seconds kPageRenderTimeout{480};

// Converts a PNG page into `target`, the format named by `extension`; the error is the
// converter's text. The file actions pass ImageMagick's conversion.
using PageConverter = std::function<core::Expected<void>(
    const std::filesystem::path& png, const std::filesystem::path& target, std::string_view extension)>;

// Renders every page of `pdf` into `folder` (created with its parents) with pdftoppm, each page's
// long side 1800 pixels, and names them "Page 001.{ext}", "Page 002.{ext}", ... in page order;
// HEIC and HEIF pages are rendered as PNG and converted one by one. Returns the page files in
// page order. Files already written stay in the folder on every failure. Errors:
// "Unsupported PDF image format: {target}", the system's text, "PDF page rendering needs Poppler
// (pdftoppm) on Windows and Linux.", the runner's texts, "PDF page rendering failed.", "No PDF
// pages were rendered.", and the converter's texts ("HEIC and HEIF pages need an image converter."
// when there is none).
core::Expected<std::vector<std::filesystem::path>> render_pdf_to_images(const std::filesystem::path& pdf,
                                                                        std::string_view target,
                                                                        const std::filesystem::path& folder,
                                                                        const PageConverter& convert = {});

}  // namespace pdf

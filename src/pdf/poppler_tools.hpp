#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pdf {

// What the PDF code relies on of Poppler's command-line tools: their names for the tool locator,
// their arguments, their exit code 0, and the few lines of output read here.

inline constexpr const char* kPdftoppm = "pdftoppm";
inline constexpr const char* kPdfinfo = "pdfinfo";
inline constexpr const char* kPdfimages = "pdfimages";

// pdftoppm's arguments: the format switch ("-png", "-jpeg", "-tiff"), "-r" and the resolution,
// "-scale-to" "1800", the PDF and the output prefix `folder`/Page. Pages appear as "Page-N.ext",
// N zero-padded to the width of the last page's number.
std::vector<std::string> pdftoppm_arguments(std::string_view format_switch, std::string_view dpi,
                                            const std::filesystem::path& pdf, const std::filesystem::path& folder);

// pdfinfo's page count: the line that, trimmed, begins with "Pages:" and a decimal number.
std::optional<std::uint32_t> page_count_from_pdfinfo(std::string_view output);

// Whether a `pdfimages -list` listing has an image row: a line whose first word is an unsigned
// decimal number that fits in 32 bits (a leading "+" allowed). The two header lines never are.
bool listing_has_image_row(std::string_view listing);

// The two questions put to pdfinfo and pdfimages, each found by the tool locator on every use
// and given 15 seconds. None when the tool is missing, fails, is too slow or exits with another
// code than 0: the caller then asks qpdf instead.
std::optional<std::uint32_t> pdfinfo_page_count(const std::filesystem::path& pdf);
std::optional<bool> pdfimages_lists_an_image(const std::filesystem::path& pdf);

}  // namespace pdf

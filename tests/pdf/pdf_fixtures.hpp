#pragma once

#include <filesystem>
#include <qpdf/QPDF.hh>
#include <string>
#include <vector>

namespace test {

// PDFs and images for the PDF tests, made at test time with qpdf, libvips and the real tools.

// One page per text, drawn in Helvetica on a US Letter page; an empty text draws nothing.
void write_text_pdf(const std::filesystem::path& path, const std::vector<std::string>& texts);

// A PDF of four pages that inherit their MediaBox, Rotate and Resources from page-tree nodes:
// the top node gives a box, a rotation and the font F1 (variant 0: 300 x 200 turned 90 degrees,
// variant 1: 420 x 250 turned 270 degrees); a middle node gives its own two pages a 200 x 300
// box and no rotation. `label` and the page number are drawn on each page.
void write_inherited_pdf(const std::filesystem::path& path, const std::string& label, int variant = 0);

// Runs a program (absolute path or a name on PATH) with `arguments`, and returns its standard
// output; `status` receives the exit code (-1 when it did not start or exit normally).
std::string run_program(const std::vector<std::string>& arguments, int* status = nullptr);

// Renders every page of `pdf` with pdftoppm at a low resolution and returns each page's PPM bytes.
std::vector<std::string> render_pages(const std::filesystem::path& pdf, const std::filesystem::path& scratch,
                                      int dpi = 24);

// The text of each page, as poppler gives it, trimmed of white space.
std::vector<std::string> page_texts(const std::filesystem::path& pdf);

// Writes an image of `width` x `height` pixels with a gradient, in the format the name asks
// for; `bands` 1 grey, 2 grey+alpha, 3 RGB, 4 RGBA.
void write_image(const std::filesystem::path& path, int width, int height, int bands = 3, int bit_depth = 8);

std::string read_bytes(const std::filesystem::path& path);
std::size_t count_entries(const std::filesystem::path& folder);

}  // namespace test

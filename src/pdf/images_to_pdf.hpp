#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

#include "core/error.hpp"

namespace pdf {

// The most memory one image may take once decoded (width x height x channels x bytes per sample).
inline constexpr std::size_t kMaxDecodedImageBytes = 512u * 1024 * 1024;

// Converts an image the decoders cannot read into a PNG file at `png`; the error is the
// converter's text. The file actions pass ImageMagick's conversion.
using PngConverter =
    std::function<core::Expected<void>(const std::filesystem::path& source, const std::filesystem::path& png)>;

// One PDF of one page per image, in list order, titled "Kelto images": each page measures the
// image at 300 dpi (at least 1 mm a side) and draws it from its lower-left corner. The file is
// "{first stem} (images).pdf" (" 2", " 3", ... when taken) in `output_dir` or beside the first
// image. Images are recognised by their content; JPEG data and the compressed rows of PNGs
// without alpha or interlacing are carried over as they are, other pixels are compressed
// losslessly, several images at a time. Errors: the read error's text, "Could not decode {} ({}).
// {}" when the converter fails too ("damaged PNG file: ..." when the chunks or rows of a PNG are
// damaged), "Could not decode {}: {}", the folder text of output naming, the write error's text.
core::Expected<std::filesystem::path> images_to_pdf(const std::vector<std::filesystem::path>& images,
                                                    const std::optional<std::filesystem::path>& output_dir,
                                                    const PngConverter& convert_to_png);

}  // namespace pdf

#pragma once

#include <cstdint>
#include <filesystem>
#include <vips/vips8>

#include "core/error.hpp"

namespace capture {

// The PNG files of a capture through the image library; each error is the library's text.

// Encodes `image` into the open file `fd`. A low `compression` is quicker and larger.
core::Expected<void> write_png(const vips::VImage& image, int fd, int compression);

struct ImageSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// The pixel size from the file's header; the pixels are not decoded.
core::Expected<ImageSize> read_png_size(const std::filesystem::path& path);

// The whole file decoded into memory, so that a damaged file fails here and not at a later write.
core::Expected<vips::VImage> read_png(const std::filesystem::path& path);

}  // namespace capture

#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace files {

inline constexpr std::uint64_t kPreviewReadCap = 64ull * 1024 * 1024;
inline constexpr std::uint64_t kPreviewMaxPixels = 40'000'000;
inline constexpr int kPreviewBox = 520;

struct Preview {
  std::string data_url;     // "data:image/png;base64,..."
  std::uint32_t width = 0;  // of the picture itself, not of the preview
  std::uint32_t height = 0;
};

// The size of a picture scaled to fit in box × box, keeping its proportions; small pictures are
// enlarged by the same rule. Each side is rounded to the nearest integer and at least 1.
std::pair<int, int> fit_in_box(std::uint32_t width, std::uint32_t height, int box);

// A PNG preview no larger than 520 by 520. None for a file over 64 MiB, a format other than PNG,
// JPEG, WebP, TIFF, BMP or GIF (found from the bytes, not the name), a picture of more than
// 40,000,000 pixels (refused from its header, before any pixel is decoded), or any failure.
std::optional<Preview> make_preview(const std::filesystem::path& path);

}  // namespace files

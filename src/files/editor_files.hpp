#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/error.hpp"

namespace files {

// The files of the image editor and the OCR panel: read for the page, saved beside their source.
// Failures are keys of the page's string tables ("errImageTooLarge", "errTextTooLarge",
// "errEditDataTooLarge", "errNotAFile", "errWriteDenied") or English sentences.

inline constexpr std::uint64_t kImageFileLimit = 67'108'864;
inline constexpr std::uint64_t kTextLimit = 8'388'608;
inline constexpr std::uint64_t kDataUrlLimit = 134'217'728;
inline constexpr std::uint64_t kPixelLimit = 40'000'000;

// "data:{mime};base64,{the whole file}" for png, jpg, jpeg, webp, tif, tiff, bmp, gif, heic, heif
// and avif files; the MIME type comes from the extension alone.
core::Expected<std::string> load_image_data_url(const std::filesystem::path& path);

// The file's bytes as they stand, which must be valid UTF-8.
core::Expected<std::string> load_text_file(const std::filesystem::path& path);

// The image of a data URL (any prefix up to the first comma, then strict base64) written as a new
// PNG named after `source` with `suffix` (default " (annotated)"), beside it or in `folder`.
core::Expected<std::filesystem::path> write_image_data_url(const std::filesystem::path& source,
                                                           std::string_view data_url,
                                                           const std::optional<std::string>& suffix,
                                                           const std::optional<std::filesystem::path>& folder);

// `text` written unchanged as a new .txt file named after `source` with `suffix` (default
// " (OCR)"), beside it or in `folder`.
core::Expected<std::filesystem::path> write_text_near(const std::filesystem::path& source, std::string_view text,
                                                      const std::optional<std::string>& suffix,
                                                      const std::optional<std::filesystem::path>& folder);

// The UTF-8 fault of `bytes` in the words the page shows: "invalid utf-8 sequence of {n} bytes
// from index {i}" or "incomplete utf-8 byte sequence from index {i}"; none for valid UTF-8.
std::optional<std::string> utf8_fault(std::string_view bytes);

}  // namespace files

/*
 * Runs a table of requested image extensions through normalized_image_ext and compares the written
 * extension and the encoder it returns.
 */
#include "files/image_format.hpp"

#include <gtest/gtest.h>

namespace files {
namespace {

TEST(NormalizedImageExt, MapsEveryRequestToAWrittenExtensionAndEncoder) {
  struct Row {
    const char* requested;
    const char* extension;
    ImageFormat format;
  };
  // Case is ignored and aliases collapse: "JPEG" gives jpg and "TIF" gives tiff. Requests such as
  // heic, avif or the empty string are not an error but fall back to png, in extension and encoder
  // alike.
  for (const Row& row : {Row{"png", "png", ImageFormat::png}, Row{"JPEG", "jpg", ImageFormat::jpeg},
                         Row{"Jpeg", "jpg", ImageFormat::jpeg}, Row{"jpg", "jpg", ImageFormat::jpeg},
                         Row{"TIF", "tiff", ImageFormat::tiff}, Row{"tiff", "tiff", ImageFormat::tiff},
                         Row{"WebP", "webp", ImageFormat::webp}, Row{"bmp", "bmp", ImageFormat::bmp},
                         Row{"GIF", "gif", ImageFormat::gif}, Row{"heic", "png", ImageFormat::png},
                         Row{"avif", "png", ImageFormat::png}, Row{"", "png", ImageFormat::png}}) {
    ImageTarget target = normalized_image_ext(row.requested);
    EXPECT_EQ(target.extension, row.extension) << row.requested;
    EXPECT_EQ(target.format, row.format) << row.requested;
  }
}

}  // namespace
}  // namespace files

/*
 * Checks how a requested image extension is turned into the extension to write and the encoder to
 * use.
 */
#include "core/image_formats.hpp"

#include <gtest/gtest.h>

namespace core {
namespace {

// Case is ignored and spellings are unified: "JPEG" is written as jpg and "TIF" as tiff. A format
// without an encoder here, such as heic or avif, falls back to png, and so does an empty request,
// so extension and encoder always agree in these rows.
TEST(NormalizedImageExt, MapsEveryRequestToAWrittenExtensionAndEncoder) {
  struct Row {
    const char* requested;
    const char* extension;
    core::ImageCodec format;
  };
  for (const Row& row : {Row{"png", "png", core::ImageCodec::png}, Row{"JPEG", "jpg", core::ImageCodec::jpeg},
                         Row{"Jpeg", "jpg", core::ImageCodec::jpeg}, Row{"jpg", "jpg", core::ImageCodec::jpeg},
                         Row{"TIF", "tiff", core::ImageCodec::tiff}, Row{"tiff", "tiff", core::ImageCodec::tiff},
                         Row{"WebP", "webp", core::ImageCodec::webp}, Row{"bmp", "bmp", core::ImageCodec::bmp},
                         Row{"GIF", "gif", core::ImageCodec::gif}, Row{"heic", "png", core::ImageCodec::png},
                         Row{"avif", "png", core::ImageCodec::png}, Row{"", "png", core::ImageCodec::png}}) {
    core::ImageTarget target = core::normalized_image_ext(row.requested);
    EXPECT_EQ(target.extension, row.extension) << row.requested;
    EXPECT_EQ(target.format, row.format) << row.requested;
  }
}

}  // namespace
}  // namespace core

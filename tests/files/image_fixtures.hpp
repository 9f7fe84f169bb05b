#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>
#include <vips/vips8>

#include "core/image_library.hpp"
#include "support/temp_dir.hpp"

namespace test {

// Small pictures made with libvips at test time.

// A picture of one flat colour; `bands` 1 (grey), 2 (grey and alpha), 3 (RGB) or 4 (RGBA).
inline vips::VImage flat_image(int width, int height, std::vector<double> pixel,
                               VipsBandFormat format = VIPS_FORMAT_UCHAR) {
  core::ensure_image_library();
  vips::VImage image = vips::VImage::black(width, height, vips::VImage::option()->set("bands", int(pixel.size())))
                           .cast(format)
                           .new_from_image(pixel);
  VipsInterpretation kind;
  bool grey = pixel.size() <= 2;
  if (format == VIPS_FORMAT_USHORT) {
    kind = grey ? VIPS_INTERPRETATION_GREY16 : VIPS_INTERPRETATION_RGB16;
  } else {
    kind = grey ? VIPS_INTERPRETATION_B_W : VIPS_INTERPRETATION_sRGB;
  }
  return image.copy(vips::VImage::option()->set("interpretation", kind));
}

// Noise, so that encoders have something to do.
inline vips::VImage noise_image(int width, int height, int bands = 3) {
  core::ensure_image_library();
  std::vector<vips::VImage> planes;
  for (int b = 0; b < bands; ++b) planes.push_back(vips::VImage::gaussnoise(width, height));
  return vips::VImage::bandjoin(planes)
      .cast(VIPS_FORMAT_UCHAR)
      .copy(vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
}

inline void write_image(const vips::VImage& image, const std::filesystem::path& path, const char* suffix = nullptr) {
  if (suffix) {
    void* buffer = nullptr;
    size_t length = 0;
    image.write_to_buffer(suffix, &buffer, &length);
    FILE* out = std::fopen(path.c_str(), "wb");
    std::fwrite(buffer, 1, length, out);
    std::fclose(out);
    g_free(buffer);
  } else {
    image.write_to_file(path.c_str());
  }
}

// An animated GIF of `delays.size()` frames of `width` x `height`, each a different shade.
inline void write_animated_gif(const std::filesystem::path& path, int width, int height, std::vector<int> delays) {
  core::ensure_image_library();
  std::vector<vips::VImage> frames;
  for (std::size_t i = 0; i < delays.size(); ++i) {
    frames.push_back(flat_image(width, height, {double(i * 37 % 256), double(i * 91 % 256), 40}));
  }
  vips::VImage strip = vips::VImage::arrayjoin(frames, vips::VImage::option()->set("across", 1)).copy();
  strip.set("page-height", height);
  strip.set("delay", delays);
  strip.write_to_file(path.c_str());
}

inline vips::VImage read_back(const std::filesystem::path& path) {
  return vips::VImage::new_from_file(path.c_str(), vips::VImage::option()->set("access", VIPS_ACCESS_RANDOM));
}

// The names in a folder, sorted.
inline std::vector<std::string> names_in(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// A folder of its own for the sources ("in") and the temporary files ("tmp", as TMPDIR), so a
// test can see that none is left.
class ImageFolderTest : public testing::Test {
 protected:
  void SetUp() override {
    core::ensure_image_library();
    m_saved_tmp = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "";
    std::filesystem::create_directory(m_dir.path() / "tmp");
    ::setenv("TMPDIR", (m_dir.path() / "tmp").c_str(), 1);
    std::filesystem::create_directory(m_dir.path() / "in");
  }
  void TearDown() override {
    if (m_saved_tmp.empty())
      ::unsetenv("TMPDIR");
    else
      ::setenv("TMPDIR", m_saved_tmp.c_str(), 1);
  }

  std::filesystem::path in(const std::string& name) const { return m_dir.path() / "in" / name; }
  // Every file below the temporary folder, the per-user folder included.
  std::vector<std::string> temporary_files() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(m_dir.path() / "tmp")) {
      if (entry.is_regular_file()) names.push_back(entry.path().filename().string());
    }
    return names;
  }

  TempDir m_dir;
  std::string m_saved_tmp;
};

}  // namespace test

#include "files/image_edits.hpp"

#include <fmt/format.h>

#include <cmath>
#include <limits>
#include <system_error>
#include <vips/vips8>

#include "core/image_library.hpp"
#include "core/output_naming.hpp"
#include "core/path_text.hpp"
#include "files/image_codecs.hpp"
#include "files/image_format.hpp"

namespace files {
namespace {

namespace fs = std::filesystem;
using vips::VImage;
// Rounds half away from zero and limits to 0..UINT32_MAX.
std::uint32_t round_u32(double value) {
  double rounded = std::round(value);
  if (!(rounded > 0)) return 0;
  if (rounded > std::numeric_limits<std::uint32_t>::max()) return std::numeric_limits<std::uint32_t>::max();
  return static_cast<std::uint32_t>(rounded);
}

// ITU-R BT.709 luma; whole numbers for 8- and 16-bit samples, rounded down.
VImage to_grey(const VImage& image) {
  int bands = image.bands();
  if (bands < 3) return image;  // already grey
  VImage r = image.extract_band(0), g = image.extract_band(1), b = image.extract_band(2);
  VipsBandFormat format = image.format();
  bool floating = format == VIPS_FORMAT_FLOAT || format == VIPS_FORMAT_DOUBLE;
  if (floating) {
    VImage y = r * 0.2126 + g * 0.7152 + b * 0.0722;
    VImage out = y.bandjoin(y).bandjoin(y);
    if (bands >= 4) out = out.bandjoin(image.extract_band(3));
    return out.cast(format).copy(VImage::option()->set("interpretation", image.interpretation()));
  }
  VImage sum = r.cast(VIPS_FORMAT_UINT) * 1063 + g.cast(VIPS_FORMAT_UINT) * 3576 + b.cast(VIPS_FORMAT_UINT) * 361;
  VImage y = (sum / 5000).floor().cast(format);
  VipsInterpretation grey = format == VIPS_FORMAT_USHORT ? VIPS_INTERPRETATION_GREY16 : VIPS_INTERPRETATION_B_W;
  VImage out = bands >= 4 ? y.bandjoin(image.extract_band(3)) : y;
  return out.copy(VImage::option()->set("interpretation", grey));
}

VImage halve(const VImage& image) {
  std::uint32_t width = std::max<std::uint32_t>(1, round_u32(image.width() * 0.5));
  std::uint32_t height = std::max<std::uint32_t>(1, round_u32(image.height() * 0.5));
  double hscale = static_cast<double>(width) / image.width();
  double vscale = static_cast<double>(height) / image.height();
  return image.resize(hscale, VImage::option()->set("vscale", vscale)->set("kernel", VIPS_KERNEL_LANCZOS3));
}

struct ImageEdit {
  std::string_view action;
  std::string_view suffix;
  VImage (*transform)(const VImage&);
};

constexpr ImageEdit kImageEdits[] = {
    {"flip", " (flipped)", [](const VImage& i) { return i.flip(VIPS_DIRECTION_HORIZONTAL); }},
    {"rotate", " (rotated)", [](const VImage& i) { return i.rot90(); }},
    {"grayscale", " (bw)", to_grey},
    {"resizeHalf", " (50%)", halve},
    {"stripMetadata", " (clean)", [](const VImage& i) { return i; }},
};

// Writes the image aside, then moves it into its free name; a failed write leaves no file.
core::Expected<fs::path> save_new_image(const VImage& image, const fs::path& source, const Folder& folder,
                                        std::string_view suffix, const ImageTarget& target, SaveOptions options) {
  auto output = core::AsideOutput::create(source, folder, suffix, target.extension);
  if (!output) return std::unexpected(output.error());
  auto saved = save_image(image, *output, target.format, options);
  if (!saved) return std::unexpected(saved.error());
  return output->publish();
}

core::Expected<fs::path> apply_edit(const ImageEdit& edit, const fs::path& source, const Folder& folder) {
  auto image = decode_image_any(source);
  if (!image) return std::unexpected(image.error());
  VImage result;
  try {
    result = edit.transform(*image);
  } catch (const vips::VError& e) {
    return core::fail(fmt::format("Could not edit {}: {}", source.string(), e.what()));
  }
  SaveOptions options{.jpeg_quality = 92};
  return save_new_image(result, source, folder, edit.suffix,
                        normalized_image_ext(core::extension_text(source).value_or("")), options);
}

}  // namespace

bool is_image_edit(std::string_view action) {
  for (const ImageEdit& edit : kImageEdits) {
    if (edit.action == action) return true;
  }
  return false;
}

core::Expected<fs::path> edit_image(std::string_view action, const fs::path& source, const Folder& folder) {
  for (const ImageEdit& edit : kImageEdits) {
    if (edit.action == action) return apply_edit(edit, source, folder);
  }
  return core::fail(fmt::format("Unsupported action: {}", action));
}

core::Expected<fs::path> compress_image(const fs::path& source, const Folder& folder) {
  auto image = decode_image_any(source);
  if (!image) return std::unexpected(image.error());
  // The image's own channels decide: JPEG when there is nothing to lose, PNG to keep transparency.
  ImageTarget target = core::has_alpha(*image) ? normalized_image_ext("png") : normalized_image_ext("jpg");
  return save_new_image(*image, source, folder, " (compressed)", target, SaveOptions{.jpeg_quality = 68});
}

core::Expected<fs::path> crop_image(const fs::path& source, const Folder& folder) {
  auto image = decode_image_any(source);
  if (!image) return std::unexpected(image.error());
  double width = image->width(), height = image->height();
  std::uint32_t cw = round_u32(width * 0.84), ch = round_u32(height * 0.84);
  if (cw == 0 || ch == 0) return core::fail("The selected area is too small.");
  std::uint32_t x0 = round_u32(width * 0.08), y0 = round_u32(height * 0.08);
  std::uint32_t w = std::min<std::uint32_t>(static_cast<std::uint32_t>(width) - x0, cw);
  std::uint32_t h = std::min<std::uint32_t>(static_cast<std::uint32_t>(height) - y0, ch);
  try {
    VImage cut =
        image->extract_area(static_cast<int>(x0), static_cast<int>(y0), static_cast<int>(w), static_cast<int>(h));
    return save_new_image(cut, source, folder, " (cropped)", normalized_image_ext("png"), SaveOptions{});
  } catch (const vips::VError& e) {
    return core::fail(e.what());
  }
}

}  // namespace files

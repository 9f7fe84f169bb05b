#include "files/image_edits.hpp"

#include <fmt/format.h>

#include <cmath>
#include <functional>
#include <limits>
#include <system_error>
#include <vector>
#include <vips/vips8>

#include "core/image_formats.hpp"
#include "core/image_library.hpp"
#include "core/output_naming.hpp"
#include "core/path_text.hpp"
#include "files/image_codecs.hpp"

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

// ITU-R BT.709 luma. Floating-point samples keep their RGB layout with the grey in each channel.
// Whole-number samples become one grey channel, (1063 R + 3576 G + 361 B) / 5000 rounded down,
// in one matrix multiplication that also carries the alpha over. It is exact: single floats hold
// every 8-bit sum, and wider samples go through doubles.
VImage to_grey(const VImage& image) {
  int bands = image.bands();
  if (bands < 3) return image;  // already grey
  VipsBandFormat format = image.format();
  if (format == VIPS_FORMAT_FLOAT || format == VIPS_FORMAT_DOUBLE) {
    VImage r = image.extract_band(0), g = image.extract_band(1), b = image.extract_band(2);
    VImage y = r * 0.2126 + g * 0.7152 + b * 0.0722;
    VImage out = y.bandjoin(y).bandjoin(y);
    if (bands >= 4) out = out.bandjoin(image.extract_band(3));
    return out.cast(format).copy(VImage::option()->set("interpretation", image.interpretation()));
  }
  // Row 0 weighs the colours; row 1, when there is an alpha (band 3), keeps it at the same scale.
  int rows = bands >= 4 ? 2 : 1;
  std::vector<double> matrix(static_cast<std::size_t>(rows * bands), 0.0);
  matrix[0] = 1063, matrix[1] = 3576, matrix[2] = 361;
  if (rows == 2) matrix[static_cast<std::size_t>(bands + 3)] = 5000;
  VImage weights = VImage::new_matrix(bands, rows, matrix.data(), static_cast<int>(matrix.size()));
  VImage out;
  if (format == VIPS_FORMAT_UCHAR) {
    // Written straight as 8-bit, which truncates: the floor of the exact quotient.
    out = image.recomb(weights).linear(1.0 / 5000, 0.0, VImage::option()->set("uchar", true));
  } else {
    out = (image.cast(VIPS_FORMAT_DOUBLE).recomb(weights) / 5000).floor().cast(format);
  }
  VipsInterpretation grey = format == VIPS_FORMAT_USHORT ? VIPS_INTERPRETATION_GREY16 : VIPS_INTERPRETATION_B_W;
  return out.copy(VImage::option()->set("interpretation", grey));
}

VImage halve(const VImage& image) {
  std::uint32_t width = std::max<std::uint32_t>(1, round_u32(image.width() * 0.5));
  std::uint32_t height = std::max<std::uint32_t>(1, round_u32(image.height() * 0.5));
  double hscale = static_cast<double>(width) / image.width();
  double vscale = static_cast<double>(height) / image.height();
  return image.resize(hscale, VImage::option()->set("vscale", vscale)->set("kernel", VIPS_KERNEL_LANCZOS3));
}

// How one edit reads, changes and writes its source.
struct EditPlan {
  std::string_view suffix;
  // Built on the opened source before any pixel is read; its error is the file's.
  std::function<core::Expected<VImage>(const VImage&)> transform;
  // Whether the transform reads its input once from top to bottom, so that the pixels can stream.
  bool top_to_bottom;
  // The written extension and format, from the image's header.
  std::function<core::ImageTarget(const VImage&)> target;
  SaveOptions options;
};

// decode_image_any, the transform and save_image in turn, without first decoding the whole image
// where it can stream: a PNG, JPEG or TIFF source written as one of those by a top-to-bottom
// transform passes through a few lines at a time. Every other source is decoded whole, within
// kWholeImagePixelLimit. A source the library cannot read, also one whose damage shows only
// while it is written, is read through ImageMagick, as decode_image_any does.
core::Expected<fs::path> run_edit(const fs::path& source, const Folder& folder, const EditPlan& plan) {
  core::ensure_image_library();
  if (auto empty = refuse_empty_image(source); !empty) return std::unexpected(empty.error());
  std::optional<core::AsideOutput> output;
  std::string output_extension;
  // Names the output the first time, then writes the edited image into it.
  auto write = [&](const VImage& edited, const core::ImageTarget& target) -> core::Expected<void> {
    if (output && output_extension != target.extension) output.reset();
    if (!output) {
      auto created = core::AsideOutput::create(source, folder, plan.suffix, target.extension);
      if (!created) return std::unexpected(created.error());
      output.emplace(std::move(*created));
      output_extension = target.extension;
    }
    return save_image(edited, *output, target.format, plan.options);
  };

  if (auto format = core::format_for_extension(core::extension_text(source).value_or(""))) {
    std::optional<VImage> image;
    core::ImageTarget target;
    bool streamed = false;
    try {
      image = core::open_image_file(source, *format, VIPS_ACCESS_SEQUENTIAL);
      target = plan.target(*image);
      streamed = plan.top_to_bottom && streams_between(*format, target.format);
      if (!streamed) {
        if (auto fits = refuse_too_many_pixels(*image, source); !fits) return std::unexpected(fits.error());
        image = core::open_image_file(source, *format, VIPS_ACCESS_RANDOM);
      }
    } catch (const vips::VError& error) {
      core::image_error_text(error);
      image.reset();
    }
    if (image) {
      auto edited = plan.transform(*image);
      if (!edited) return std::unexpected(edited.error());
      std::uint64_t warnings = core::image_library_warnings();
      auto written = write(*edited, target);
      if (written) {
        if (core::image_library_warnings() == warnings || decodes_fully(source)) return output->publish();
      } else if (!output || decodes_fully(source)) {
        return std::unexpected(written.error());
      }
      // The source is damaged after all. One too large to be read whole is refused, as before.
      if (auto fits = refuse_too_many_pixels(*image, source); !fits) return std::unexpected(fits.error());
      output->reset();
    }
  }

  std::optional<VImage> decoded = decode_through_magick(source, "kelto-decode", runtime::process_tool_locator());
  if (!decoded)
    return core::fail(fmt::format("Could not read {}: an unsupported or corrupted image.", source.string()));
  auto edited = plan.transform(*decoded);
  if (!edited) return std::unexpected(edited.error());
  if (auto written = write(*edited, plan.target(*decoded)); !written) return std::unexpected(written.error());
  return output->publish();
}

struct ImageEdit {
  std::string_view action;
  std::string_view suffix;
  VImage (*transform)(const VImage&);
  bool top_to_bottom;
};

// A quarter turn reads the source column by column, so it is the one edit that holds it whole.
constexpr ImageEdit kImageEdits[] = {
    {"flip", " (flipped)", [](const VImage& i) { return i.flip(VIPS_DIRECTION_HORIZONTAL); }, true},
    {"rotate", " (rotated)", [](const VImage& i) { return i.rot90(); }, false},
    {"grayscale", " (bw)", to_grey, true},
    {"resizeHalf", " (50%)", halve, true},
    {"stripMetadata", " (clean)", [](const VImage& i) { return i; }, true},
};

core::Expected<fs::path> apply_edit(const ImageEdit& edit, const fs::path& source, const Folder& folder) {
  core::ImageTarget target = core::normalized_image_ext(core::extension_text(source).value_or(""));
  EditPlan plan{
      .suffix = edit.suffix,
      .transform = [&](const VImage& image) -> core::Expected<VImage> {
        try {
          return edit.transform(image);
        } catch (const vips::VError& e) {
          return core::fail(fmt::format("Could not edit {}: {}", source.string(), e.what()));
        }
      },
      .top_to_bottom = edit.top_to_bottom,
      .target = [&](const VImage&) { return target; },
      .options = SaveOptions{.jpeg_quality = 92},
  };
  return run_edit(source, folder, plan);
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
  EditPlan plan{
      .suffix = " (compressed)",
      .transform = [](const VImage& image) -> core::Expected<VImage> { return image; },
      .top_to_bottom = true,
      // The image's own channels decide: JPEG when there is nothing to lose, PNG to keep transparency.
      .target = [](const VImage& image) { return core::normalized_image_ext(core::has_alpha(image) ? "png" : "jpg"); },
      .options = SaveOptions{.jpeg_quality = 68},
  };
  return run_edit(source, folder, plan);
}

core::Expected<fs::path> crop_image(const fs::path& source, const Folder& folder) {
  EditPlan plan{
      .suffix = " (cropped)",
      .transform = [](const VImage& image) -> core::Expected<VImage> {
        double width = image.width(), height = image.height();
        std::uint32_t cw = round_u32(width * 0.84), ch = round_u32(height * 0.84);
        if (cw == 0 || ch == 0) return core::fail("The selected area is too small.");
        std::uint32_t x0 = round_u32(width * 0.08), y0 = round_u32(height * 0.08);
        std::uint32_t w = std::min<std::uint32_t>(static_cast<std::uint32_t>(width) - x0, cw);
        std::uint32_t h = std::min<std::uint32_t>(static_cast<std::uint32_t>(height) - y0, ch);
        try {
          return image.extract_area(static_cast<int>(x0), static_cast<int>(y0), static_cast<int>(w),
                                    static_cast<int>(h));
        } catch (const vips::VError& e) {
          return core::fail(e.what());
        }
      },
      .top_to_bottom = true,
      .target = [](const VImage&) { return core::normalized_image_ext("png"); },
      .options = SaveOptions{},
  };
  return run_edit(source, folder, plan);
}

}  // namespace files

/*
 * Applies one action to a list of files, one after another. run_per_file_action derives a category
 * from each file's extension, act_on picks the route from action and category, and the chosen
 * route returns the path of the file it made. Image edits are decoded, transformed and saved here,
 * while PDF, media and document work is passed on to other modules. The first failure ends the run
 * with an error, and files written for earlier paths are not removed.
 */
#include "files/per_file_actions.hpp"

#include <fmt/format.h>

#include <cmath>
#include <limits>
#include <system_error>
#include <vips/vips8>

#include "core/file_write.hpp"
#include "core/folders.hpp"
#include "core/uuid.hpp"
#include "files/file_action.hpp"
#include "files/file_kinds.hpp"
#include "files/image_codecs.hpp"
#include "files/image_conversion.hpp"
#include "files/image_format.hpp"
#include "files/magick.hpp"
#include "files/media_convert.hpp"
#include "files/media_edits.hpp"
#include "files/output_naming.hpp"
#include "files/path_text.hpp"
#include "files/pending_routes.hpp"
#include "pdf/images_to_pdf.hpp"
#include "pdf/pdf_edits.hpp"
#include "pdf/pdf_text.hpp"

namespace files {
namespace {

namespace fs = std::filesystem;
using vips::VImage;
using Folder = std::optional<fs::path>;

// With the error_code overload, a path that cannot be examined counts as no file instead of
// throwing.
bool is_existing_file(const fs::path& path) {
  std::error_code error;
  return fs::is_regular_file(path, error);  // follows links
}

// Rounds half away from zero and limits to 0..UINT32_MAX.
std::uint32_t round_u32(double value) {
  double rounded = std::round(value);
  // Written as a negation so that NaN, which fails every such comparison, also becomes 0.
  if (!(rounded > 0)) return 0;
  // Converting a double beyond the integer's range is undefined behaviour, so the limit has to
  // come before the cast.
  if (rounded > std::numeric_limits<std::uint32_t>::max()) return std::numeric_limits<std::uint32_t>::max();
  return static_cast<std::uint32_t>(rounded);
}

bool has_alpha(const VImage& image) { return vips_image_hasalpha(image.get_image()); }

// ITU-R BT.709 luma; whole numbers for 8- and 16-bit samples, rounded down.
VImage to_grey(const VImage& image) {
  int bands = image.bands();
  if (bands < 3) return image;  // already grey
  VImage r = image.extract_band(0), g = image.extract_band(1), b = image.extract_band(2);
  VipsBandFormat format = image.format();
  bool floating = format == VIPS_FORMAT_FLOAT || format == VIPS_FORMAT_DOUBLE;
  // Floating samples keep three equal bands, and so their interpretation stays valid; the integer
  // path below yields one grey band with a grey interpretation instead. In both, a fourth band is
  // carried over without weighting.
  if (floating) {
    VImage y = r * 0.2126 + g * 0.7152 + b * 0.0722;
    VImage out = y.bandjoin(y).bandjoin(y);
    if (bands >= 4) out = out.bandjoin(image.extract_band(3));
    return out.cast(format).copy(VImage::option()->set("interpretation", image.interpretation()));
  }
  // The weights are the luma factors times 5000 and add up to 5000. Pure red at 255 gives 255 *
  // 1063 = 271065, and divided by 5000 that is 54.2, stored as 54.
  VImage sum = r.cast(VIPS_FORMAT_UINT) * 1063 + g.cast(VIPS_FORMAT_UINT) * 3576 + b.cast(VIPS_FORMAT_UINT) * 361;
  VImage y = (sum / 5000).floor().cast(format);
  VipsInterpretation grey = format == VIPS_FORMAT_USHORT ? VIPS_INTERPRETATION_GREY16 : VIPS_INTERPRETATION_B_W;
  VImage out = bands >= 4 ? y.bandjoin(image.extract_band(3)) : y;
  return out.copy(VImage::option()->set("interpretation", grey));
}

VImage halve(const VImage& image) {
  // The lower limit keeps a side of one pixel alive; a side of 5 becomes 2.5 and rounds to 3.
  std::uint32_t width = std::max<std::uint32_t>(1, round_u32(image.width() * 0.5));
  std::uint32_t height = std::max<std::uint32_t>(1, round_u32(image.height() * 0.5));
  // The factors are taken from the rounded sides, not fixed at 0.5, so that the resize arrives at
  // exactly those sides. For 5x4 the target is 3x2, with factors 0.6 across and 0.5 down, which is
  // why the vertical factor is passed separately.
  double hscale = static_cast<double>(width) / image.width();
  double vscale = static_cast<double>(height) / image.height();
  return image.resize(hscale, VImage::option()->set("vscale", vscale)->set("kernel", VIPS_KERNEL_LANCZOS3));
}

// One row of the image edit table: act_on finds it by `action`, and edit_image applies `transform`
// and adds `suffix` to the output name. `transform` is a plain function pointer, so a lambda used
// here cannot capture anything.
struct ImageEdit {
  std::string_view action;
  std::string_view suffix;
  VImage (*transform)(const VImage&);
};

// "stripMetadata" returns the picture unchanged, since its work is done by the save option that
// edit_image sets for that action name. Renaming the action here without changing that comparison
// would turn it into a plain copy.
constexpr ImageEdit kImageEdits[] = {
    {"flip", " (flipped)", [](const VImage& i) { return i.flip(VIPS_DIRECTION_HORIZONTAL); }},
    {"rotate", " (rotated)", [](const VImage& i) { return i.rot90(); }},
    {"grayscale", " (bw)", to_grey},
    {"resizeHalf", " (50%)", halve},
    {"stripMetadata", " (clean)", [](const VImage& i) { return i; }},
};

// Claims the output name exclusively, then writes the image into it; a failed write leaves no file.
core::Expected<fs::path> save_new_image(const VImage& image, const fs::path& source, const Folder& folder,
                                        std::string_view suffix, const ImageTarget& target, SaveOptions options) {
  // The target supplies both the extension of the claimed name and the format written into it, so
  // the two cannot disagree.
  auto output = create_output_file(source, folder, suffix, target.extension);
  if (!output) return std::unexpected(output.error());
  auto saved = save_image(image, *output, target.format, options);
  if (!saved) {
    // An error from the removal is dropped, so that the caller learns why the save failed.
    std::error_code ignored;
    fs::remove(output->path, ignored);
    return std::unexpected(saved.error());
  }
  return output->path;
}

core::Expected<fs::path> edit_image(const ImageEdit& edit, const fs::path& source, const Folder& folder) {
  auto image = decode_image_any(source);
  if (!image) return std::unexpected(image.error());
  VImage result;
  // libvips throws, while callers here check an Expected, so the exception is translated. Many
  // libvips operations are lazy and compute pixels only when the result is written, so a damaged
  // picture may fail in save_new_image rather than here.
  try {
    result = edit.transform(*image);
  } catch (const vips::VError& e) {
    return core::fail(fmt::format("Could not edit {}: {}", source.string(), e.what()));
  }
  // Only the pixels are carried over; metadata removal also drops what the encoder could keep.
  SaveOptions options{.jpeg_quality = 92, .strip_metadata = edit.action == "stripMetadata"};
  // The source's own extension selects the output format, so an edit stays in the same kind of
  // file where normalized_image_ext allows it.
  return save_new_image(result, source, folder, edit.suffix, normalized_image_ext(extension_text(source).value_or("")),
                        options);
}

core::Expected<fs::path> compress_image(const fs::path& source, const Folder& folder) {
  auto image = decode_image_any(source);
  if (!image) return std::unexpected(image.error());
  // The image's own channels decide: JPEG when there is nothing to lose, PNG to keep transparency.
  ImageTarget target = has_alpha(*image) ? normalized_image_ext("png") : normalized_image_ext("jpg");
  // Quality 68, against 92 for the edits above, trades detail for a smaller JPEG.
  return save_new_image(*image, source, folder, " (compressed)", target, SaveOptions{.jpeg_quality = 68});
}

// Cuts a margin of about 8% from each side and keeps the middle 84%. A picture of 1000x500 gives
// an area of 840x420 starting at (80, 40). The result is a PNG whatever the source was.
core::Expected<fs::path> crop_image(const fs::path& source, const Folder& folder) {
  auto image = decode_image_any(source);
  if (!image) return std::unexpected(image.error());
  double width = image->width(), height = image->height();
  std::uint32_t cw = round_u32(width * 0.84), ch = round_u32(height * 0.84);
  if (cw == 0 || ch == 0) return core::fail("The selected area is too small.");
  std::uint32_t x0 = round_u32(width * 0.08), y0 = round_u32(height * 0.08);
  // The area may not reach past the edge, or extract_area would fail. With a width of 8, x0 rounds
  // to 1 and cw to 7, which just fills the remaining 7 columns.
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

// A presentation or spreadsheet to PDF goes through Markdown in a temporary folder of its own.
core::Expected<fs::path> markdown_route_to_pdf(const fs::path& source, const fs::path& final_folder,
                                               bool presentation) {
  auto base = core::user_temp_dir();
  if (!base) return std::unexpected(base.error());
  // The random part of the name keeps runs at the same time apart, and makes it right to delete
  // the whole folder afterwards.
  fs::path temp = *base / fmt::format("kelto-{}-{}", presentation ? "presentation" : "spreadsheet", core::uuid_v4());
  std::error_code error;
  fs::create_directories(temp, error);
  if (error) return core::fail(core::os_error_text(error.value()));
  // The steps run inside a lambda so that each early return still passes the removal of the
  // temporary folder below.
  auto result = [&]() -> core::Expected<fs::path> {
    auto markdown =
        presentation ? pending::presentation_to_markdown(source, temp) : pending::spreadsheet_to_markdown(source, temp);
    if (!markdown) return markdown;
    auto pdf = pending::convert_document(*markdown, "pdf", final_folder, {});
    if (!pdf) return pdf;
    // The PDF was made from the temporary Markdown file, so it is given its final name from the
    // real source here.
    return name_output_file(*pdf, source, final_folder);
  }();
  // `error` is not looked at again: a folder that cannot be removed does not turn a finished
  // conversion into a failure.
  fs::remove_all(temp, error);
  return result;
}

fs::path folder_or_parent(const Folder& folder, const fs::path& source) {
  if (folder) return *folder;
  // A bare name such as "a.pdf" has an empty parent, and "." then stands for the current folder.
  fs::path parent = source.parent_path();
  return parent.empty() ? fs::path(".") : parent;
}

core::Expected<fs::path> convert_pdf(const fs::path& source, const std::optional<std::string>& target,
                                     const Folder& folder, const Progress& progress) {
  if (!target) return core::fail("errPdfTarget");
  fs::path f = folder_or_parent(folder, source);
  if (*target == "md" || *target == "txt") return pdf::pdf_to_text_file(source, *target, folder);
  // RTF is made in two steps: the PDF's text goes into a temporary Markdown file, which is then
  // converted.
  if (*target == "rtf") {
    auto text = pdf::extract_pdf_text(source);
    if (!text) return std::unexpected(text.error());
    auto base = core::user_temp_dir();
    if (!base) return std::unexpected(base.error());
    fs::path temp = *base / fmt::format("kelto-pdf-{}.md", core::uuid_v4());
    if (auto written = core::write_new_file(temp, *text); !written)
      return core::fail(core::os_error_text(written.error()));
    // The result is checked only after the temporary file is removed, so the file goes on success
    // and on failure alike.
    auto produced = pending::convert_document(temp, "rtf", f, {});
    std::error_code ignored;
    fs::remove(temp, ignored);
    if (!produced) return produced;
    return name_output_file(*produced, source, f);
  }
  if (ascii_lower(*target) == "docx") return pending::convert_document(source, "docx", f, progress);
  return core::fail("errPdfTarget");
}

core::Expected<fs::path> convert_one(const fs::path& source, std::string_view category,
                                     const std::optional<std::string>& target, const Folder& folder,
                                     const Progress& progress) {
  // The default of Markdown serves documents, presentations and spreadsheets only. PDF, image and
  // media routes look at `target` itself and report an error when it is absent.
  std::string effective = target.value_or("md");
  if (category == "pdf") return convert_pdf(source, target, folder, progress);
  // Has to come before the general image route at the end, which would otherwise receive "pdf" as
  // an image format.
  if (category == "image" && target && ascii_lower(*target) == "pdf")
    return pdf::images_to_pdf({source}, folder, magick_to_png);
  if (category == "document") return pending::convert_document(source, effective, folder, progress);
  if (category == "presentation") {
    if (effective == "md") return pending::presentation_to_markdown(source, folder_or_parent(folder, source));
    if (effective == "pdf") return markdown_route_to_pdf(source, folder_or_parent(folder, source), true);
    return core::fail(fmt::format("Presentations convert to Markdown or PDF, not {}.", effective));
  }
  if (category == "spreadsheet") {
    if (effective == "md") return pending::spreadsheet_to_markdown(source, folder_or_parent(folder, source));
    if (effective == "pdf") return markdown_route_to_pdf(source, folder_or_parent(folder, source), false);
    return core::fail(fmt::format("Spreadsheets convert to Markdown or PDF, not {}.", effective));
  }
  if (category == "video" || category == "audio") {
    if (!target) return core::fail("No target format selected.");
    return convert_media(source, *target, folder);
  }
  // Images and every category not handled above end here, and convert_image decides what it
  // accepts.
  if (!target) return core::fail("No target format selected.");
  return convert_image(source, *target, folder);
}

// One file: the action for its category, or none when the action does not take that category.
std::optional<core::Expected<fs::path>> act_on(std::string_view action, const fs::path& source,
                                               std::string_view category, const std::optional<std::string>& target,
                                               const Folder& folder, const Progress& progress) {
  bool media = category == "video" || category == "audio";
  bool pdf = category == "pdf";
  if (action == "convert") return convert_one(source, category, target, folder, progress);
  // The two PDF cases must stand before the search of kImageEdits, which holds the same action
  // names and does not look at the category.
  if (action == "rotate" && pdf) return pdf::rotate_pdf(source, folder);
  if (action == "stripMetadata" && pdf) return pdf::strip_pdf_metadata(source, folder);
  if (action == "compress") {
    if (media) return media_edit(action, source, folder);
    if (pdf) return pdf::compress_pdf(source, folder);
    // Whatever is neither media nor PDF is taken for an image; a file that does not decode as one
    // comes back as an error.
    return compress_image(source, folder);
  }
  if (action == "crop") return crop_image(source, folder);
  for (const ImageEdit& edit : kImageEdits) {
    if (edit.action == action) return edit_image(edit, source, folder);
  }
  // media_edit relies on its caller for the match of action and category, so each pair is checked
  // here.
  if ((action == "mute" && category == "video") || (action == "mono" && category == "audio") ||
      (action == "frame" && category == "video") || (action == "resize720" && category == "video")) {
    return media_edit(action, source, folder);
  }
  // None means that no route exists, as distinct from a route that ran and failed.
  return std::nullopt;
}

}  // namespace

core::Expected<core::FileActionOutcome> run_per_file_action(std::string_view action,
                                                            const std::vector<std::string>& paths,
                                                            const std::optional<std::string>& target,
                                                            const std::optional<fs::path>& output_dir,
                                                            const Progress& progress) {
  core::FileActionOutcome outcome;
  outcome.message = "outcomeSaved";
  for (const std::string& text : paths) {
    fs::path source(text);
    // A path that is not a regular file is passed over without an error, so `outputs` can be
    // shorter than `paths`, or empty.
    if (!is_existing_file(source)) continue;
    auto done =
        act_on(action, source, file_category(extension_text(source).value_or("")), target, output_dir, progress);
    // Two layers are unpacked: an empty optional is an unsupported action, and an Expected without
    // a value is a failure of the work itself. Either one ends the loop.
    if (!done) return core::fail(fmt::format("Unsupported action: {}", action));
    if (!*done) return std::unexpected(done->error());
    outcome.outputs.push_back(done->value().string());
  }
  return outcome;
}

}  // namespace files

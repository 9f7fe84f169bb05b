// The compression of PDFs apart from their other edits: it alone needs libvips, which the
// headless program's lean road must not load.
#include <fmt/format.h>
#include <glib.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <qpdf/Pipeline.hh>
#include <stdexcept>
#include <string>
#include <thread>
#include <vips/vips8>

#include "core/image_library.hpp"
#include "pdf/pdf_document.hpp"
#include "pdf/pdf_edits.hpp"
#include "pdf/pdf_save.hpp"

namespace pdf {
namespace fs = std::filesystem;

namespace {

// Collects decoded stream data and gives up as soon as it passes `cap` bytes: a small stream that
// inflates without end never reaches memory.
class CappedData : public Pipeline {
 public:
  explicit CappedData(std::size_t cap) : Pipeline("image pixels", nullptr), m_cap(cap) {}

  void write(unsigned char const* data, size_t length) override {
    if (length > m_cap - m_data.size()) throw std::length_error("more pixel data than the image holds");
    m_data.append(reinterpret_cast<const char*>(data), length);
  }
  void finish() override {}

  std::string& data() { return m_data; }

 private:
  std::size_t m_cap;
  std::string m_data;
};

std::optional<long long> direct_integer(QPDFObjectHandle dict, const char* key) {
  QPDFObjectHandle value = dict.getKey(key);
  if (value.isIndirect() || !value.isInteger()) return std::nullopt;
  return value.getIntValue();
}

struct ImageCandidate {
  int channels = 0;  // 1 DeviceGray, 3 DeviceRGB
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::string> filters;
};

// Whether an image stream is one that re-encoding as JPEG keeps as it looks: 8-bit grey or RGB
// with no mask, no alternates, and no /Decode array (which would invert or remap the colours
// that the JPEG takes over).
std::optional<ImageCandidate> image_candidate(QPDFObjectHandle dict) {
  QPDFObjectHandle subtype = dict.getKey("/Subtype");
  if (subtype.isIndirect() || !subtype.isNameAndEquals("/Image")) return std::nullopt;
  if (dict.hasKey("/SMask") || dict.hasKey("/Mask") || dict.hasKey("/Alternates")) return std::nullopt;
  if (dict.hasKey("/Decode")) return std::nullopt;
  QPDFObjectHandle image_mask = dict.getKey("/ImageMask");
  if (!image_mask.isIndirect() && image_mask.isBool() && image_mask.getBoolValue()) return std::nullopt;
  if (direct_integer(dict, "/BitsPerComponent") != 8) return std::nullopt;

  ImageCandidate candidate;
  std::optional<std::string> space = resolve_pdf_name(dict.getKey("/ColorSpace"));
  if (space == "DeviceRGB") {
    candidate.channels = 3;
  } else if (space == "DeviceGray") {
    candidate.channels = 1;
  } else {
    return std::nullopt;
  }
  auto width = direct_integer(dict, "/Width");
  auto height = direct_integer(dict, "/Height");
  auto in_range = [](std::optional<long long> side) { return side && *side >= 1 && *side <= 20'000; };
  if (!in_range(width) || !in_range(height)) return std::nullopt;
  candidate.width = static_cast<std::uint32_t>(*width);
  candidate.height = static_cast<std::uint32_t>(*height);

  QPDFObjectHandle filter = dict.getKey("/Filter");
  if (!filter.isIndirect() && filter.isName()) {
    candidate.filters.push_back(filter.getName());
  } else if (!filter.isIndirect() && filter.isArray()) {
    for (QPDFObjectHandle item : filter.aitems()) {
      if (item.isIndirect() || !item.isName()) {
        candidate.filters.clear();  // not a list of names: read as unfiltered
        break;
      }
      candidate.filters.push_back(item.getName());
    }
  }
  return candidate;
}

// The image's pixels: plain or Flate rows as stored, or a JPEG with its own size. None when the
// data does not decode to what the dictionary says or would take more than the cap.
struct Pixels {
  std::string bytes;  // rows of width x height x channels bytes, or the JPEG's bytes
  bool jpeg = false;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

std::optional<Pixels> read_pixels(QPDFObjectHandle stream, const ImageCandidate& candidate) {
  Pixels pixels;
  const auto& filters = candidate.filters;
  if (filters.size() == 1 && filters[0] == "/DCTDecode") {
    std::shared_ptr<Buffer> stored = stream.getRawStreamData();
    pixels.bytes.assign(reinterpret_cast<const char*>(stored->getBuffer()), stored->getSize());
    pixels.jpeg = true;
    vips::VImage header = core::open_image_buffer(pixels.bytes, core::SourceFormat::jpeg);
    if (std::uint64_t(header.width()) * header.height() * header.bands() > kMaxDecodedImageBytes) return std::nullopt;
    pixels.width = header.width();
    pixels.height = header.height();
    return pixels;
  }

  std::uint64_t expected = std::uint64_t(candidate.width) * candidate.height * candidate.channels;
  if (expected > kMaxDecodedImageBytes) return std::nullopt;
  if (filters.empty()) {
    std::shared_ptr<Buffer> stored = stream.getRawStreamData();
    if (stored->getSize() != expected) return std::nullopt;
    pixels.bytes.assign(reinterpret_cast<const char*>(stored->getBuffer()), stored->getSize());
  } else if (filters.size() == 1 && filters[0] == "/FlateDecode") {
    CappedData decoded(expected);
    bool attempted = false;
    bool ok = stream.pipeStreamData(&decoded, &attempted, 0, qpdf_dl_generalized, true, false);
    if (!ok || !attempted || decoded.data().size() != expected) return std::nullopt;
    pixels.bytes = std::move(decoded.data());
  } else {
    return std::nullopt;
  }
  pixels.width = candidate.width;
  pixels.height = candidate.height;
  return pixels;
}

// The pixels as an image, read in place when they are used: `pixels` must outlive it. A damaged
// JPEG fails then.
vips::VImage pixel_image(Pixels& pixels, int channels) {
  if (pixels.jpeg) return core::open_image_buffer(pixels.bytes, core::SourceFormat::jpeg);
  return vips::VImage::new_from_memory(pixels.bytes.data(), pixels.bytes.size(), int(pixels.width), int(pixels.height),
                                       channels, VIPS_FORMAT_UCHAR);
}

// Lanczos3 to exactly round(side x scale) on each axis.
vips::VImage shrink_to_fit(const vips::VImage& image, std::uint32_t width, std::uint32_t height) {
  double scale = std::min(double(kCompressedImageSide) / width, double(kCompressedImageSide) / height);
  int new_width = std::max(1, int(std::lround(width * scale)));
  int new_height = std::max(1, int(std::lround(height * scale)));
  vips::VImage resized = image.resize(
      double(new_width) / width,
      vips::VImage::option()->set("vscale", double(new_height) / height)->set("kernel", VIPS_KERNEL_LANCZOS3));
  if (resized.width() != new_width || resized.height() != new_height) {
    resized = resized.embed(0, 0, new_width, new_height, vips::VImage::option()->set("extend", VIPS_EXTEND_COPY));
  }
  return resized;
}

vips::VImage to_channels(vips::VImage image, int channels) {
  if (channels == 1) {
    if (image.bands() > 1 || image.interpretation() != VIPS_INTERPRETATION_B_W) {
      image = image.colourspace(VIPS_INTERPRETATION_B_W);
    }
    if (image.bands() > 1) image = image.extract_band(0);
  } else {
    if (image.bands() != 3 || image.format() != VIPS_FORMAT_UCHAR) image = core::to_srgb8(image);
    if (image.bands() > 3) image = image.extract_band(0, vips::VImage::option()->set("n", 3));
  }
  return image.format() == VIPS_FORMAT_UCHAR ? image : image.cast(VIPS_FORMAT_UCHAR);
}

std::string encode_jpeg(const vips::VImage& image) {
  void* buffer = nullptr;
  size_t length = 0;
  image.write_to_buffer(
      ".jpg", &buffer, &length,
      vips::VImage::option()->set("Q", 60)->set("strip", true)->set("interlace", false)->set("optimize_coding", false));
  std::string bytes(static_cast<const char*>(buffer), length);
  g_free(buffer);
  return bytes;
}

// One image on its way to a JPEG. Reading it and replacing it touch the document, so they happen
// on the caller's thread; the pixel work between them does not, so several images share it out.
struct ImageJob {
  QPDFObjectHandle stream;
  int channels = 0;
  Pixels pixels;
  std::string jpeg;  // empty when encoding failed
  int width = 0;
  int height = 0;
};

// A job for an image that compress may re-encode and that is larger than the box; none otherwise.
std::optional<ImageJob> image_job(QPDFObjectHandle stream) {
  try {
    if (!stream.isStream()) return std::nullopt;
    std::optional<ImageCandidate> candidate = image_candidate(stream.getDict());
    if (!candidate) return std::nullopt;
    std::optional<Pixels> pixels = read_pixels(stream, *candidate);
    if (!pixels || std::max(pixels->width, pixels->height) <= kCompressedImageSide) return std::nullopt;
    return ImageJob{stream, candidate->channels, std::move(*pixels)};
  } catch (const vips::VError& error) {
    core::image_error_text(error);  // clears the library's error buffer
  } catch (const std::exception&) {
  }
  return std::nullopt;
}

void encode_job(ImageJob& job) {
  try {
    core::ensure_image_library();  // started only for a document with images to shrink
    vips::VImage small = to_channels(
        shrink_to_fit(pixel_image(job.pixels, job.channels), job.pixels.width, job.pixels.height), job.channels);
    job.jpeg = encode_jpeg(small);
    job.width = small.width();
    job.height = small.height();
  } catch (const vips::VError& error) {
    core::image_error_text(error);
    job.jpeg.clear();
  } catch (const std::exception&) {
    job.jpeg.clear();
  }
}

// Puts the JPEG in place of the image when it is shorter than the data as stored.
bool replace_image(ImageJob& job) {
  try {
    if (job.jpeg.empty() || !job.stream.isStream()) return false;
    if (job.jpeg.size() >= job.stream.getRawStreamData()->getSize()) return false;
    job.stream.replaceStreamData(job.jpeg, QPDFObjectHandle::newName("/DCTDecode"), QPDFObjectHandle::newNull());
    QPDFObjectHandle dict = job.stream.getDict();
    dict.replaceKey("/Width", QPDFObjectHandle::newInteger(job.width));
    dict.replaceKey("/Height", QPDFObjectHandle::newInteger(job.height));
    dict.replaceKey("/BitsPerComponent", QPDFObjectHandle::newInteger(8));
    dict.replaceKey("/ColorSpace", QPDFObjectHandle::newName(job.channels == 1 ? "/DeviceGray" : "/DeviceRGB"));
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

// Images encoded at once: at most this many, holding at most kMaxDecodedImageBytes of pixels
// between them (one larger image goes alone).
constexpr std::size_t kImagesAtOnce = 4;

// The image pass: every object in ascending number; returns how many images were replaced.
std::size_t recompress_images(const std::vector<QPDFObjectHandle>& objects) {
  std::size_t replaced = 0;
  std::vector<ImageJob> batch;
  std::uint64_t batch_bytes = 0;
  auto run_batch = [&] {
    std::vector<std::thread> workers;
    for (std::size_t i = 1; i < batch.size(); ++i) workers.emplace_back(encode_job, std::ref(batch[i]));
    if (!batch.empty()) encode_job(batch[0]);
    for (std::thread& worker : workers) worker.join();
    for (ImageJob& job : batch) replaced += replace_image(job) ? 1 : 0;
    batch.clear();
    batch_bytes = 0;
  };
  for (const QPDFObjectHandle& object : objects) {
    std::optional<ImageJob> job = image_job(object);
    if (!job) continue;
    std::uint64_t bytes = std::uint64_t(job->pixels.width) * job->pixels.height * job->channels;
    if (!batch.empty() && (batch.size() == kImagesAtOnce || batch_bytes + bytes > kMaxDecodedImageBytes)) run_batch();
    batch.push_back(std::move(*job));
    batch_bytes += bytes;
  }
  run_batch();
  return replaced;
}

// zlib at level 9 for every stream without a filter, kept when it saves more than the 19 bytes
// that "/Filter /FlateDecode" adds to the dictionary.
void compress_unfiltered_streams(QPDF& document) {
  for (QPDFObjectHandle& object : document.getAllObjects()) {
    try {
      if (!object.isStream() || object.getDict().hasKey("/Filter")) continue;
      std::shared_ptr<Buffer> data = object.getRawStreamData();
      uLongf length = compressBound(data->getSize());
      std::string compressed(length, '\0');
      if (compress2(reinterpret_cast<Bytef*>(compressed.data()), &length, data->getBuffer(), data->getSize(), 9) !=
          Z_OK) {
        continue;
      }
      if (length + 19 >= data->getSize()) continue;
      compressed.resize(length);
      object.replaceStreamData(compressed, QPDFObjectHandle::newName("/FlateDecode"), QPDFObjectHandle::newNull());
    } catch (const std::exception&) {
      // An unreadable stream stays as it is.
    }
  }
}

}  // namespace

core::Expected<fs::path> compress_pdf(const fs::path& source, const std::optional<fs::path>& output_dir) {
  auto document = load_pdf(source);
  if (!document) return std::unexpected(document.error());
  std::vector<QPDFObjectHandle> objects;
  try {
    objects = (*document)->getAllObjects();
  } catch (const std::exception& error) {
    return core::fail(pdf_error_text(error));
  }
  std::size_t replaced = recompress_images(objects);
  compress_unfiltered_streams(**document);

  auto saved = save_as_new(**document, source, output_dir, " (compressed)", "compressed");
  if (!saved) return saved;
  std::error_code error;
  std::uintmax_t before = fs::file_size(source, error);
  std::uintmax_t after = error ? 0 : fs::file_size(*saved, error);
  if (!error && after < before) return saved;
  ::unlink(saved->c_str());
  if (error) return core::fail(core::os_error_text(error.value()));
  if (replaced > 0) {
    return core::fail(fmt::format("Re-encoding {} embedded image(s) did not make this PDF smaller.", replaced));
  }
  return core::fail("This PDF is already optimized.");
}

}  // namespace pdf

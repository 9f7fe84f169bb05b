/*
 * Builds a PDF with one page per image, in list order. images_to_pdf has read_images load the
 * files on several threads through read_image and decode_image; then add_page places the results
 * one after another on the calling thread, and the writer sends the document to a newly claimed
 * output file. JPEG and PNG data that a PDF reader can decode is carried over still compressed,
 * while other images are decoded with libvips and deflated. The streams point into the strings of
 * the PageImage objects, so those must stay alive and unmoved until the file is written.
 */
#include "pdf/images_to_pdf.hpp"

#include <fmt/format.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>
#include <qpdf/QUtil.hh>
#include <string>
#include <thread>
#include <variant>
#include <vips/vips8>

#include "core/file_io.hpp"
#include "core/file_write.hpp"
#include "core/folders.hpp"
#include "core/image_library.hpp"
#include "core/uuid.hpp"
#include "pdf/output_files.hpp"
#include "pdf/pdf_document.hpp"
#include "pdf/png_pass_through.hpp"

namespace pdf {
namespace fs = std::filesystem;

namespace {

// An image ready to be placed: its samples already in the form of the PDF filter named.
struct PageImage {
  int width = 0;
  int height = 0;
  int bits = 8;
  bool grey = false;
  bool jpeg = false;  // `samples` is the JPEG file itself (DCTDecode), else zlib data (FlateDecode)
  std::string samples;
  std::optional<std::string> alpha;    // zlib data of the alpha channel
  int png_colours = 0;                 // > 0: `samples` are a PNG's rows, each behind its filter byte
  std::optional<std::string> palette;  // RGB triplets that the samples index
};

// Bounds the pixels decoded at once, since images are decoded several at a time: a thread waits
// until its image fits beside the others in flight, and an image larger than the whole budget
// is decoded alone.
class DecodeBudget {
 public:
  explicit DecodeBudget(std::uint64_t bytes) : m_free(bytes), m_total(bytes) {}

  class Lease {
   public:
    // Asking for more than the whole budget would wait for ever, so the request is cut to the
    // total: with a budget of 100, a request for 130 waits until all 100 are free.
    Lease(DecodeBudget& budget, std::uint64_t bytes) : m_budget(budget), m_bytes(std::min(bytes, budget.m_total)) {
      std::unique_lock lock(m_budget.m_mutex);
      m_budget.m_changed.wait(lock, [&] { return m_budget.m_free >= m_bytes; });
      m_budget.m_free -= m_bytes;
    }
    ~Lease() {
      {
        std::lock_guard lock(m_budget.m_mutex);
        m_budget.m_free += m_bytes;
      }
      // All waiters are woken because they wait for different amounts: if 50 are free, one that
      // needs 80 goes back to sleep while one that needs 30 proceeds.
      m_budget.m_changed.notify_all();
    }
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;

   private:
    DecodeBudget& m_budget;
    std::uint64_t m_bytes;
  };

 private:
  std::mutex m_mutex;
  std::condition_variable m_changed;
  std::uint64_t m_free;
  const std::uint64_t m_total;
};

// A failure to decode: `final` when no other decoder should be tried (the size cap).
struct DecodeFailure {
  std::string text;
  bool final = false;
};

core::Expected<std::string> deflate_bytes(const unsigned char* data, std::size_t size) {
  z_stream stream{};
  if (deflateInit(&stream, Z_DEFAULT_COMPRESSION) != Z_OK) return core::fail("zlib could not start");
  std::string out;
  std::size_t chunk = 256 * 1024;
  stream.next_in = const_cast<unsigned char*>(data);
  stream.avail_in = 0;
  std::size_t consumed = 0;
  int status = Z_OK;
  while (status != Z_STREAM_END) {
    if (stream.avail_in == 0 && consumed < size) {
      // avail_in is 32 bits; feed very large buffers in pieces.
      std::size_t piece = std::min<std::size_t>(size - consumed, 1u << 30);
      stream.next_in = const_cast<unsigned char*>(data + consumed);
      stream.avail_in = static_cast<uInt>(piece);
      consumed += piece;
    }
    std::size_t used = out.size();
    out.resize(used + chunk);
    stream.next_out = reinterpret_cast<unsigned char*>(out.data() + used);
    stream.avail_out = static_cast<uInt>(chunk);
    // Z_FINISH comes only once the last piece has been handed over: 2.5 GiB goes in as 1, 1 and
    // 0.5 GiB, and the first two pieces are compressed with Z_NO_FLUSH. An empty buffer finishes
    // with the first call.
    status = deflate(&stream, consumed == size ? Z_FINISH : Z_NO_FLUSH);
    // Cuts off the unused part of the chunk: if 100 KiB of the 256 KiB were written, avail_out is
    // 156 KiB and out grows by 100 KiB.
    out.resize(out.size() - stream.avail_out);
    if (status == Z_STREAM_ERROR) {
      deflateEnd(&stream);
      return core::fail("zlib could not compress the image");
    }
  }
  deflateEnd(&stream);
  return out;
}

DecodeFailure too_large(const fs::path& source, int width, int height) {
  return DecodeFailure{fmt::format("Could not decode {}: the image of {} x {} pixels is too large to decode "
                                   "safely.",
                                   source.string(), width, height),
                       true};
}

// Returns an image ready for add_page, or a failure that says whether the converter is worth
// trying. The size cap is applied before the pixels are fetched from libvips.
std::variant<PageImage, DecodeFailure> decode_image(const fs::path& source, const std::string& bytes,
                                                    DecodeBudget& budget) {
  // The format comes from the content: a PNG named .jpg is read as a PNG.
  std::optional<core::SourceFormat> format = core::sniff_image_format(bytes);
  if (!format) return DecodeFailure{"the image format could not be determined", false};
  if (*format == core::SourceFormat::png) {
    // Damage is told here, where it is certain: the decoder's own verdict on a damaged PNG is not
    // always the same from one run to the next.
    auto png = read_png_chunks(bytes);
    if (!png) return DecodeFailure{png.error().message, false};
    // The bands the decoders would give: a palette becomes RGB, transparency an alpha band.
    int bands = png->colour_type == 3 ? 3 : png->colours();
    // Colour types 4 and 6 have an alpha channel of their own; for the others, transparency adds
    // one band. A 16-bit RGB image of 4000 x 3000 pixels with transparency counts 4 bands of 2
    // bytes, so 96,000,000 bytes.
    if (png->transparency && png->colour_type != 4 && png->colour_type != 6) ++bands;
    // Sides of up to 2^31 - 1 pixels: the product could leave 64 bits.
    std::uint64_t decoded = 0;
    bool overflow = __builtin_mul_overflow(std::uint64_t(png->width), std::uint64_t(png->height), &decoded) ||
                    __builtin_mul_overflow(decoded, std::uint64_t(bands) * (png->bits == 16 ? 2u : 1u), &decoded);
    if (overflow || decoded > kMaxDecodedImageBytes) return too_large(source, png->width, png->height);
    if (auto rows = check_png_rows(*png); !rows) return DecodeFailure{rows.error().message, false};
    if (png->passes_through()) {
      // The values follow the member order of PageImage. The samples stay compressed and filtered
      // as in the PNG, and a png_colours above 0 makes add_page name the PNG predictor for them.
      PageImage page{png->width,   png->height,    png->bits,   png->colour_type == 0, false, std::move(png->samples),
                     std::nullopt, png->colours(), std::nullopt};
      // A truecolour PNG may carry a suggested palette as well; taking it over would make
      // colour_space treat the samples as indexes.
      if (png->colour_type == 3) page.palette = std::move(png->palette);
      return page;
    }
  }
  try {
    vips::VImage image = core::open_image_buffer(bytes, *format);
    int width = image.width();
    int height = image.height();
    bool alpha = image.has_alpha();
    int colour = image.bands() - (alpha ? 1 : 0);
    bool grey = colour < 3;
    bool sixteen = image.format() == VIPS_FORMAT_USHORT || image.format() == VIPS_FORMAT_SHORT ||
                   image.format() == VIPS_FORMAT_UINT || image.format() == VIPS_FORMAT_INT;
    // The bands wanted in the result. Grey with alpha has colour 1 and bands 2, RGBA has 3 and 4,
    // and four-band CMYK without alpha has colour 4 but bands 3, since it is to become RGB.
    int bands = (grey ? 1 : 3) + (alpha ? 1 : 0);
    // Counts the larger of the source's and the result's bands, so a CMYK image is charged for its
    // four.
    std::uint64_t decoded = std::uint64_t(width) * std::uint64_t(height) *
                            std::uint64_t(std::max(bands, image.bands())) * (sixteen ? 2u : 1u);
    if (decoded > kMaxDecodedImageBytes) return too_large(source, width, height);

    if (*format == core::SourceFormat::jpeg && (image.bands() == 1 || image.bands() == 3) &&
        image.format() == VIPS_FORMAT_UCHAR && image.interpretation() != VIPS_INTERPRETATION_CMYK) {
      // PDF readers decode grey and YCbCr JPEG data themselves: carry the file over untouched.
      return PageImage{width, height, 8, image.bands() == 1, true, bytes, std::nullopt};
    }
    // Held until the function returns, so it covers the pixel buffers and their compression.
    // Images carried over as they are have returned by now and take no share.
    DecodeBudget::Lease lease(budget, decoded);

    VipsInterpretation target = grey ? (sixteen ? VIPS_INTERPRETATION_GREY16 : VIPS_INTERPRETATION_B_W)
                                     : (sixteen ? VIPS_INTERPRETATION_RGB16 : VIPS_INTERPRETATION_sRGB);
    if (image.interpretation() != target) {
      try {
        image = image.colourspace(target);
      } catch (const vips::VError& error) {
        core::image_error_text(error);  // no route from a plain multiband image: take its samples as they are
      }
    }
    image = image.cast(sixteen ? VIPS_FORMAT_USHORT : VIPS_FORMAT_UCHAR);
    if (image.bands() > bands) image = image.extract_band(0, vips::VImage::option()->set("n", bands));
    // Past this check the band count is exactly the planned one, on which the split of colour and
    // alpha relies.
    if (image.bands() < bands) {
      return DecodeFailure{fmt::format("Could not decode {}: unexpected channel layout.", source.string()), true};
    }

    std::size_t size = 0;
    // libvips allocates this buffer with GLib, so g_free has to release it.
    std::unique_ptr<unsigned char, decltype(&g_free)> pixels(static_cast<unsigned char*>(image.write_to_memory(&size)),
                                                             &g_free);
    std::size_t sample = sixteen ? 2 : 1;
    std::size_t count = std::size_t(width) * std::size_t(height);
    // The loops below index by width, height and bands, so the buffer must match: 100 x 50 pixels
    // of 8-bit RGB have to be 15,000 bytes.
    if (size != count * std::size_t(bands) * sample) {
      return DecodeFailure{fmt::format("Could not decode {}: unexpected pixel data.", source.string()), true};
    }
    if (sixteen && std::endian::native == std::endian::little) {
      // PDF samples of 16 bits are big-endian.
      unsigned char* p = pixels.get();
      for (std::size_t i = 0; i + 1 < size; i += 2) std::swap(p[i], p[i + 1]);
    }

    PageImage page{width, height, sixteen ? 16 : 8, grey, false, {}, std::nullopt};
    if (!alpha) {
      auto packed = deflate_bytes(pixels.get(), size);
      if (!packed) return DecodeFailure{packed.error().message, true};
      page.samples = std::move(*packed);
      return page;
    }
    // Alpha is the last sample of a pixel. For 16-bit RGBA, colour_bytes is 6 and pixel_bytes 8:
    // pixel 1 starts at byte 8, its colour goes to bytes 6 to 11 of colours and its alpha to bytes
    // 2 and 3 of alphas.
    std::size_t colour_bytes = std::size_t(bands - 1) * sample;
    std::size_t pixel_bytes = colour_bytes + sample;
    std::string colours(count * colour_bytes, '\0');
    std::string alphas(count * sample, '\0');
    for (std::size_t i = 0; i < count; ++i) {
      const unsigned char* p = pixels.get() + i * pixel_bytes;
      std::memcpy(colours.data() + i * colour_bytes, p, colour_bytes);
      std::memcpy(alphas.data() + i * sample, p + colour_bytes, sample);
    }
    // The interleaved copy is no longer needed; freeing it before compressing lowers the peak
    // memory.
    pixels.reset();
    auto packed = deflate_bytes(reinterpret_cast<const unsigned char*>(colours.data()), colours.size());
    auto packed_alpha = deflate_bytes(reinterpret_cast<const unsigned char*>(alphas.data()), alphas.size());
    if (!packed) return DecodeFailure{packed.error().message, true};
    if (!packed_alpha) return DecodeFailure{packed_alpha.error().message, true};
    page.samples = std::move(*packed);
    page.alpha = std::move(*packed_alpha);
    return page;
  } catch (const vips::VError& error) {
    // Not final: the converter may read what libvips could not.
    return DecodeFailure{core::image_error_text(error), false};
  }
}

// Decodes the file directly and, if that fails for a reason that is not final, has convert_to_png
// write a temporary PNG and decodes that. The converter runs at most once per image.
core::Expected<PageImage> read_image(const fs::path& source, const PngConverter& convert_to_png, DecodeBudget& budget) {
  auto bytes = core::read_file(source, kMaxDecodedImageBytes);
  if (!bytes) return std::unexpected(bytes.error());
  auto decoded = decode_image(source, *bytes, budget);
  // The result holds its own data, so the file's bytes are dropped before a converter may start.
  bytes->clear();
  bytes->shrink_to_fit();
  if (auto* image = std::get_if<PageImage>(&decoded)) return std::move(*image);
  auto& failure = std::get<DecodeFailure>(decoded);
  if (failure.final) return core::fail(failure.text);

  // A fresh UUID keeps the threads from writing to each other's temporary file.
  fs::path png = core::temp_dir() / fmt::format("kelto-pdf-image-{}.png", core::uuid_v4());
  auto converted = convert_to_png ? convert_to_png(source, png) : core::fail("No image converter is available.");
  if (!converted) {
    return core::fail(
        fmt::format("Could not decode {} ({}). {}", source.string(), failure.text, converted.error().message));
  }
  auto png_bytes = core::read_file(png, kMaxDecodedImageBytes);
  std::variant<PageImage, DecodeFailure> second = DecodeFailure{};
  // Passes the original path, so that messages name the given file and not the temporary one.
  if (png_bytes) second = decode_image(source, *png_bytes, budget);
  std::error_code ignored;
  // Done before the outcome is looked at, so that the success and failure returns below share it.
  fs::remove(png, ignored);
  if (!png_bytes) return std::unexpected(png_bytes.error());
  if (auto* image = std::get_if<PageImage>(&second)) return std::move(*image);
  auto& again = std::get<DecodeFailure>(second);
  if (again.final) return core::fail(again.text);
  return core::fail(fmt::format("Could not decode {}: {}", source.string(), again.text));
}

// The page side in points: the image at 300 dpi, at least 1 mm, in single precision.
float page_side_points(int pixels) {
  // 300 pixels give 25.4 mm and so 72 points. 5 pixels would give 0.42 mm, which is raised to 1
  // mm, or 2.83 points.
  float millimetres = std::max(static_cast<float>(pixels) * 25.4f / 300.0f, 1.0f);
  return millimetres * 2.834646f;
}

// The stream borrows `samples`, which must outlive the document's writing.
QPDFObjectHandle image_stream(QPDF& document, std::string& samples, int width, int height, int bits,
                              QPDFObjectHandle colour_space, const char* filter,
                              QPDFObjectHandle parameters = QPDFObjectHandle::newNull()) {
  auto buffer = std::make_shared<Buffer>(reinterpret_cast<unsigned char*>(samples.data()), samples.size());
  QPDFObjectHandle stream = document.newStream();
  stream.replaceStreamData(buffer, QPDFObjectHandle::newName(filter), parameters);
  QPDFObjectHandle dict = stream.getDict();
  dict.replaceKey("/Type", QPDFObjectHandle::newName("/XObject"));
  dict.replaceKey("/Subtype", QPDFObjectHandle::newName("/Image"));
  dict.replaceKey("/Width", QPDFObjectHandle::newInteger(width));
  dict.replaceKey("/Height", QPDFObjectHandle::newInteger(height));
  dict.replaceKey("/ColorSpace", colour_space);
  dict.replaceKey("/BitsPerComponent", QPDFObjectHandle::newInteger(bits));
  return stream;
}

QPDFObjectHandle colour_space(const PageImage& image) {
  QPDFObjectHandle device = QPDFObjectHandle::newName(image.grey ? "/DeviceGray" : "/DeviceRGB");
  if (!image.palette) return device;
  // /Indexed takes the highest index, not the number of colours: 16 colours are 48 bytes, so 48 /
  // 3 - 1 = 15.
  return QPDFObjectHandle::newArray({QPDFObjectHandle::newName("/Indexed"), device,
                                     QPDFObjectHandle::newInteger(int(image.palette->size() / 3) - 1),
                                     QPDFObjectHandle::newString(*image.palette)});
}

// The PNG row filters, which a PDF reader undoes itself.
QPDFObjectHandle png_parameters(const PageImage& image) {
  QPDFObjectHandle parameters = QPDFObjectHandle::newDictionary();
  // 15 stands for PNG prediction, with the filter named by the byte before each row. The other
  // three values give the row length: 5 pixels of one 4-bit colour are 20 bits, so 3 bytes behind
  // the filter byte.
  parameters.replaceKey("/Predictor", QPDFObjectHandle::newInteger(15));
  parameters.replaceKey("/Colors", QPDFObjectHandle::newInteger(image.png_colours));
  parameters.replaceKey("/BitsPerComponent", QPDFObjectHandle::newInteger(image.bits));
  parameters.replaceKey("/Columns", QPDFObjectHandle::newInteger(image.width));
  return parameters;
}

void add_page(QPDF& document, PageImage& image) {
  QPDFObjectHandle xobject = image_stream(document, image.samples, image.width, image.height, image.bits,
                                          colour_space(image), image.jpeg ? "/DCTDecode" : "/FlateDecode",
                                          image.png_colours > 0 ? png_parameters(image) : QPDFObjectHandle::newNull());
  if (image.alpha) {
    xobject.getDict().replaceKey("/SMask", image_stream(document, *image.alpha, image.width, image.height, image.bits,
                                                        QPDFObjectHandle::newName("/DeviceGray"), "/FlateDecode"));
  }
  // The page has a minimum size but the drawing below has not: 5 pixels are drawn 1.2 points wide
  // on a page of 2.83 points, from the lower left corner, while 1000 pixels fill their 240 points.
  float width = page_side_points(image.width);
  float height = page_side_points(image.height);
  QPDFObjectHandle box =
      QPDFObjectHandle::newArray({QPDFObjectHandle::newInteger(0), QPDFObjectHandle::newInteger(0),
                                  QPDFObjectHandle::newReal(width, 3), QPDFObjectHandle::newReal(height, 3)});
  // At 300 dpi one pixel is 72/300 of a point.
  std::string content = fmt::format("q {} 0 0 {} 0 0 cm /Im1 Do Q\n", QUtil::double_to_string(image.width * 0.24, 4),
                                    QUtil::double_to_string(image.height * 0.24, 4));
  QPDFObjectHandle page = QPDFObjectHandle::newDictionary();
  page.replaceKey("/Type", QPDFObjectHandle::newName("/Page"));
  page.replaceKey("/MediaBox", box);
  page.replaceKey("/TrimBox", box.shallowCopy());
  page.replaceKey("/CropBox", box.shallowCopy());
  QPDFObjectHandle xobjects = QPDFObjectHandle::newDictionary();
  // Must be the name that the content stream draws.
  xobjects.replaceKey("/Im1", xobject);
  QPDFObjectHandle resources = QPDFObjectHandle::newDictionary();
  resources.replaceKey("/XObject", xobjects);
  page.replaceKey("/Resources", resources);
  page.replaceKey("/Contents", document.newStream(content));
  // The false appends the page at the end, which keeps the list order.
  QPDFPageDocumentHelper(document).addPage(QPDFPageObjectHelper(document.makeIndirectObject(page)), false);
}

// Reads and encodes the images several at a time; the results stand in list order. After a
// failure no image later in the list is started, so the first failure in the list is among the
// results, with every image before it, as if they had been read one by one.
std::vector<std::optional<core::Expected<PageImage>>> read_images(const std::vector<fs::path>& images,
                                                                  const PngConverter& convert_to_png) {
  // An empty optional marks an image that was never started. Each index is handed out once, so a
  // slot has a single writer and needs no lock.
  std::vector<std::optional<core::Expected<PageImage>>> results(images.size());
  DecodeBudget budget(kMaxDecodedImageBytes);
  std::atomic<std::size_t> next{0};
  std::atomic<std::size_t> first_failure{images.size()};
  auto work = [&] {
    // Indexes are handed out in rising order, so when image 6 fails, images 0 to 5 have been
    // started already and run to their end, while a thread that then draws 7 or more stops.
    for (std::size_t i = next++; i < images.size() && i < first_failure; i = next++) {
      try {
        results[i] = read_image(images[i], convert_to_png, budget);
      } catch (const std::exception& error) {
        // An exception that left a helper thread would end the program.
        results[i] = core::fail(pdf_error_text(error));
      }
      if (!*results[i]) {
        std::size_t known = first_failure;
        // Lowers first_failure and never raises it. If 6 is stored and 3 fails, it becomes 3; if 3
        // is stored, a failure of 6 ends the loop at once. A failed exchange reloads known for the
        // next test.
        while (i < known && !first_failure.compare_exchange_weak(known, i)) {
        }
      }
    }
  };
  // hardware_concurrency may return 0, which the clamp makes 1. On 16 cores, three images give 3
  // threads and twenty give 8.
  std::size_t threads = std::min<std::size_t>(images.size(), std::clamp(std::thread::hardware_concurrency(), 1u, 8u));
  std::vector<std::jthread> helpers;
  // Starts at 1 because the calling thread does its share through the work call below.
  for (std::size_t n = 1; n < threads; ++n) helpers.emplace_back(work);
  work();
  return results;
}

}  // namespace

core::Expected<fs::path> images_to_pdf(const std::vector<fs::path>& images, const std::optional<fs::path>& output_dir,
                                       const PngConverter& convert_to_png) {
  if (images.empty()) return core::fail("No images were given.");
  try {
    QPDF document;
    document.emptyPDF();
    QPDFObjectHandle info = QPDFObjectHandle::newDictionary();
    info.replaceKey("/Title", QPDFObjectHandle::newUnicodeString("Kelto images"));
    document.getTrailer().replaceKey("/Info", document.makeIndirectObject(info));

    // The document's streams borrow the samples held here until it is written.
    std::vector<PageImage> pages;
    pages.reserve(images.size());
    for (auto& result : read_images(images, convert_to_png)) {
      if (!result) break;  // never started: an earlier image failed
      // The results are in list order, so this is the first failure in the list, whichever thread
      // failed first.
      if (!*result) return std::unexpected(result->error());
      pages.push_back(std::move(**result));
    }
    // Starts only when pages is complete: moving a short string moves its characters, and a stream
    // made earlier would point to the old place.
    for (PageImage& page : pages) add_page(document, page);

    // Claimed after the images are encoded, so a bad image ends the call before an output is
    // claimed.
    auto file = NewOutput::claim(images.front(), output_dir, " (images)", "pdf");
    if (!file) return std::unexpected(file.error());
    QPDFWriter writer(document);
    writer.setOutputPipeline(&file->pipeline());
    // Keeps qpdf from decoding the image streams, so their data reaches the file as it was
    // prepared.
    writer.setDecodeLevel(qpdf_dl_none);
    writer.write();
    return file->finish();
  } catch (const std::exception& error) {
    return core::fail(pdf_error_text(error));
  }
}

}  // namespace pdf

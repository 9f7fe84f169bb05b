/*
 * Writes a Word document that shows one picture on each page. `write_page_images_docx` first reads
 * the pixel size of every image, takes the paper size from the first, builds the XML parts in
 * memory and adds them and the pictures to a ZIP archive. The pictures are deflated on worker
 * threads meanwhile, and the archive is written when it is closed. Relationship ids and media
 * names are formed from the page number in several places, which must agree.
 */
#include "documents/page_images_docx.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <limits>
#include <thread>
#include <vips/vips8>

#include "core/image_library.hpp"
#include "core/path_text.hpp"
#include "documents/deflated_files.hpp"

namespace documents {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view kDeclaration = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)";
constexpr std::string_view kRelationshipsNs = "http://schemas.openxmlformats.org/package/2006/relationships";
constexpr std::string_view kOfficeRelationshipsNs =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
constexpr std::uint32_t kShortSide = 11906;  // A4's width in twips
// A twip is 1/1440 inch and an inch has 914400 EMU: 914400 / 1440 = 635.
constexpr std::uint64_t kEmuPerTwip = 635;

std::uint32_t round_u32(double value) {
  double rounded = std::round(value);  // halves away from zero
  // Written as a negation so that NaN gives 0 too. The upper check is needed because casting a
  // double beyond the type's range is undefined.
  if (!(rounded > 0)) return 0;
  if (rounded >= static_cast<double>(std::numeric_limits<std::uint32_t>::max()))
    return std::numeric_limits<std::uint32_t>::max();
  return static_cast<std::uint32_t>(rounded);
}

std::string escape_xml(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&apos;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string page_size_xml(const DocxPage& page) {
  return fmt::format(R"(<w:pgSz w:w="{}" w:h="{}" w:orient="{}"/>)", page.width, page.height,
                     page.landscape ? "landscape" : "portrait");
}

constexpr std::string_view kPageMargins =
    R"(<w:pgMar w:top="0" w:right="0" w:bottom="0" w:left="0" w:header="0" w:footer="0" w:gutter="0"/>)";

// An early return must not write a half-filled archive, so the deleter discards it instead of
// closing it.
struct ZipDiscard {
  void operator()(zip_t* archive) const { zip_discard(archive); }
};

// Deflate at the default level, 1980-01-01 00:00:00, a regular file of mode 644.
core::Expected<void> add_entry(zip_t* archive, const std::string& name, zip_source_t* source) {
  if (!source) return core::fail(zip_strerror(archive));
  zip_int64_t index = zip_file_add(archive, name.c_str(), source, ZIP_FL_OVERWRITE);
  if (index < 0) {
    // libzip takes over the source only when the entry was added, so it is freed here and not
    // after the later failures.
    zip_source_free(source);
    return core::fail(zip_strerror(archive));
  }
  auto i = static_cast<zip_uint64_t>(index);
  constexpr zip_uint16_t kDosTime = 0;                        // 00:00:00
  // The date packs the years since 1980 from bit 9, the month from bit 5 and the day below: 0, 1
  // and 1 give 33. A fixed date keeps the time of the run out of the entries.
  constexpr zip_uint16_t kDosDate = (0 << 9) | (1 << 5) | 1;  // 1980-01-01
  constexpr zip_uint32_t kRegularFile644 = 0100644u << 16;
  if (zip_set_file_compression(archive, i, ZIP_CM_DEFLATE, 0) != 0 ||
      zip_file_set_dostime(archive, i, kDosTime, kDosDate, 0) != 0 ||
      zip_file_set_external_attributes(archive, i, 0, ZIP_OPSYS_UNIX, kRegularFile644) != 0)
    return core::fail(zip_strerror(archive));
  return {};
}

}  // namespace

// The short side is A4's width and the long side follows the first image's shape: 1000 x 2000
// pixels give 11906 x 23812 twips, 2000 x 1000 the same turned to landscape. A square counts as
// portrait. Neither side may be 0, as both end up as divisors.
DocxPage docx_page_for(PixelSize first) {
  double ratio = static_cast<double>(first.height) / static_cast<double>(first.width);
  DocxPage page;
  if (ratio >= 1.0) {
    page.width = kShortSide;
    page.height = round_u32(kShortSide * ratio);
  } else {
    page.height = kShortSide;
    page.width = round_u32(kShortSide / ratio);
  }
  page.landscape = page.width > page.height;
  return page;
}

// Scales the image to fit the page in both directions, enlarging a small one. On a page of 11906 x
// 16838 twips an image of 5953 x 1000 pixels is bound by the width: scale 2, so 11906 x 2000
// twips, or 7560310 x 1270000 EMU.
PictureExtent picture_extent(const DocxPage& page, PixelSize image) {
  double box_width = page.width;
  // The box is four twips lower than the page, so a fitted picture stays short of the full height.
  // Heights under 4 are caught first because the unsigned subtraction would wrap around.
  double box_height = page.height < 4 ? 0.0 : static_cast<double>(page.height - 4);
  double w = image.width, h = image.height;
  double scale = std::min(box_width / w, box_height / h);
  auto twips = [](double value) {
    // Rounding down keeps the picture inside the box; the minimum of 1 keeps a very thin image
    // from getting a size of 0.
    double floored = std::floor(value);
    if (!(floored >= 1)) return std::uint64_t{1};
    return static_cast<std::uint64_t>(floored);
  };
  return {twips(w * scale) * kEmuPerTwip, twips(h * scale) * kEmuPerTwip};
}

std::string docx_title(const fs::path& source) {
  std::optional<std::string> stem = core::stem_text(source);
  return stem && !stem->empty() ? *stem : "PDF";
}

// Every part needs a content type, given by extension or by name; the jpg default covers the page
// images.
std::string content_types_xml() {
  return std::string(kDeclaration) +
         R"(<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
         R"(<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>)"
         R"(<Default Extension="xml" ContentType="application/xml"/>)"
         R"(<Default Extension="jpg" ContentType="image/jpeg"/>)"
         R"(<Override PartName="/word/document.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/>)"
         R"(<Override PartName="/docProps/core.xml" ContentType="application/vnd.openxmlformats-package.core-properties+xml"/>)"
         R"(<Override PartName="/docProps/app.xml" ContentType="application/vnd.openxmlformats-officedocument.extended-properties+xml"/>)"
         R"(</Types>)";
}

std::string package_relationships_xml() {
  return fmt::format(R"({}<Relationships xmlns="{}">)"
                     R"(<Relationship Id="rId1" Type="{}/officeDocument" Target="word/document.xml"/>)"
                     R"(<Relationship Id="rId2" Type="{}/metadata/core-properties" Target="docProps/core.xml"/>)"
                     R"(<Relationship Id="rId3" Type="{}/extended-properties" Target="docProps/app.xml"/>)"
                     R"(</Relationships>)",
                     kDeclaration, kRelationshipsNs, kOfficeRelationshipsNs, kRelationshipsNs, kOfficeRelationshipsNs);
}

std::string document_xml(const DocxPage& page, const std::vector<PixelSize>& images) {
  std::string xml;
  xml.reserve(2600 * images.size() + 1024);
  xml += kDeclaration;
  xml += R"(<w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main")"
         R"( xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships")"
         R"( xmlns:wp="http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing")"
         R"( xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main")"
         R"( xmlns:pic="http://schemas.openxmlformats.org/drawingml/2006/picture"><w:body>)";
  std::string size = page_size_xml(page);
  // WordprocessingML keeps a section's settings in its last paragraph, and those of the final
  // section at the end of the body. Three images therefore make two of these breaks and one
  // closing sectPr.
  std::string section_break =
      fmt::format(R"(<w:sectPr><w:type w:val="nextPage"/>{}{}<w:cols w:space="0"/></w:sectPr>)", size, kPageMargins);
  for (std::size_t n = 0; n < images.size(); ++n) {
    // Numbers start at 1; `rId{i}` has to be the id that `document_relationships_xml` gives the
    // same page.
    std::size_t i = n + 1;
    PictureExtent extent = picture_extent(page, images[n]);
    xml += R"(<w:p><w:pPr><w:spacing w:before="0" w:after="0" w:line="240" w:lineRule="auto"/>)";
    if (i < images.size()) xml += section_break;
    fmt::format_to(
        std::back_inserter(xml),
        R"(</w:pPr><w:r><w:drawing><wp:inline distT="0" distB="0" distL="0" distR="0">)"
        R"(<wp:extent cx="{cx}" cy="{cy}"/><wp:effectExtent l="0" t="0" r="0" b="0"/>)"
        R"(<wp:docPr id="{i}" name="Page {i}" descr="PDF page {i}"/>)"
        R"(<wp:cNvGraphicFramePr><a:graphicFrameLocks noChangeAspect="1"/></wp:cNvGraphicFramePr>)"
        R"(<a:graphic><a:graphicData uri="http://schemas.openxmlformats.org/drawingml/2006/picture"><pic:pic>)"
        R"(<pic:nvPicPr><pic:cNvPr id="{i}" name="Page {i}"/><pic:cNvPicPr/></pic:nvPicPr>)"
        R"(<pic:blipFill><a:blip r:embed="rId{i}"/><a:stretch><a:fillRect/></a:stretch></pic:blipFill>)"
        R"(<pic:spPr><a:xfrm><a:off x="0" y="0"/><a:ext cx="{cx}" cy="{cy}"/></a:xfrm>)"
        R"(<a:prstGeom prst="rect"><a:avLst/></a:prstGeom></pic:spPr>)"
        R"(</pic:pic></a:graphicData></a:graphic></wp:inline></w:drawing></w:r></w:p>)",
        fmt::arg("cx", extent.cx), fmt::arg("cy", extent.cy), fmt::arg("i", i));
  }
  xml += "<w:sectPr>" + size + std::string(kPageMargins) + "</w:sectPr></w:body></w:document>";
  return xml;
}

std::string document_relationships_xml(std::size_t pages) {
  std::string xml = fmt::format(R"({}<Relationships xmlns="{}">)", kDeclaration, kRelationshipsNs);
  // Page 7 gets the id rId7 and the target media/page-007.jpg, relative to word/, so its archive
  // entry is word/media/page-007.jpg. Three digits are a minimum: page 1000 becomes page-1000.jpg.
  for (std::size_t i = 1; i <= pages; ++i) {
    fmt::format_to(std::back_inserter(xml),
                   R"(<Relationship Id="rId{}" Type="{}/image" Target="media/page-{:03}.jpg"/>)", i,
                   kOfficeRelationshipsNs, i);
  }
  xml += "</Relationships>";
  return xml;
}

// The title comes from a file name and may hold characters that XML reserves, so it is escaped.
std::string core_properties_xml(std::string_view title) {
  return fmt::format(
      R"({}<cp:coreProperties xmlns:cp="http://schemas.openxmlformats.org/package/2006/metadata/core-properties")"
      R"( xmlns:dc="http://purl.org/dc/elements/1.1/" xmlns:dcterms="http://purl.org/dc/terms/")"
      R"( xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">)"
      R"(<dc:title>{}</dc:title><dc:creator>Kelto</dc:creator><cp:lastModifiedBy>Kelto</cp:lastModifiedBy>)"
      R"(</cp:coreProperties>)",
      kDeclaration, escape_xml(title));
}

std::string app_properties_xml() {
  return std::string(kDeclaration) +
         R"(<Properties xmlns="http://schemas.openxmlformats.org/officeDocument/2006/extended-properties">)"
         R"(<Application>Kelto</Application></Properties>)";
}

core::Expected<PixelSize> image_pixel_size(const fs::path& image) {
  auto failure = [&](const std::string& reason) {
    return core::fail(fmt::format("Could not read {}: {}", image.string(), reason));
  };
  std::string head(32, '\0');
  {
    int fd = ::open(image.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return failure(core::os_error_text(errno));
    ssize_t got = ::read(fd, head.data(), head.size());
    // Kept at once, since close may change errno.
    int code = errno;
    ::close(fd);
    if (got < 0) return failure(core::os_error_text(code));
    // Cut to what was read, so that the format check sees no padding after a file shorter than 32
    // bytes.
    head.resize(static_cast<std::size_t>(got));
  }
  std::optional<core::SourceFormat> format = core::sniff_image_format(head);
  if (!format) return failure("an unsupported or corrupted image.");
  core::ensure_image_library();
  try {
    // Opening reads the header only; no pixel is decoded.
    vips::VImage opened = core::open_image_file(image, *format);
    // `docx_page_for` and `picture_extent` divide by these sizes, so 0 must not get through.
    if (opened.width() <= 0 || opened.height() <= 0) return failure("an unsupported or corrupted image.");
    return PixelSize{static_cast<std::uint32_t>(opened.width()), static_cast<std::uint32_t>(opened.height())};
  } catch (const vips::VError& error) {
    return failure(core::image_error_text(error));
  }
}

core::Expected<void> write_page_images_docx(const fs::path& source, const std::vector<fs::path>& pages,
                                            const fs::path& output) {
  // The sizes are read before the output is touched, so an unreadable image here leaves no file
  // behind.
  std::vector<PixelSize> sizes;
  sizes.reserve(pages.size());
  for (const fs::path& page : pages) {
    auto size = image_pixel_size(page);
    if (!size) return std::unexpected(size.error());
    sizes.push_back(*size);
  }
  if (sizes.empty()) return core::fail("No PDF pages were rendered.");

  DocxPage page = docx_page_for(sizes.front());
  // Every part lives until the archive is closed: libzip reads its sources then.
  const std::string parts[] = {content_types_xml(),
                               package_relationships_xml(),
                               document_xml(page, sizes),
                               document_relationships_xml(sizes.size()),
                               core_properties_xml(docx_title(source)),
                               app_properties_xml()};
  const char* names[] = {"[Content_Types].xml",          "_rels/.rels",       "word/document.xml",
                         "word/_rels/document.xml.rels", "docProps/core.xml", "docProps/app.xml"};

  // The page images are deflated ahead of the writer on every core; it then copies them.
  unsigned threads = std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
  // Declared before the archive and so destroyed after it: the archive's sources point at `media`
  // until it is closed or discarded.
  DeflatedFiles media(pages, threads, 2 * threads);

  // Creating the file here gives the system's own reason when the path cannot be written.
  int fd = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return core::fail(core::os_error_text(errno));
  ::close(fd);
  int code = 0;
  std::unique_ptr<zip_t, ZipDiscard> archive(zip_open(output.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code));
  if (!archive) {
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    std::string text = zip_error_strerror(&error);
    zip_error_fini(&error);
    return core::fail(text);
  }
  for (std::size_t n = 0; n < std::size(parts); ++n) {
    // The last argument, 0, leaves the buffer with `parts`; libzip must not free it.
    zip_source_t* bytes = zip_source_buffer(archive.get(), parts[n].data(), parts[n].size(), 0);
    if (auto added = add_entry(archive.get(), names[n], bytes); !added) return added;
  }
  for (std::size_t n = 0; n < pages.size(); ++n) {
    zip_source_t* file = media.source(archive.get(), n);
    if (auto added = add_entry(archive.get(), fmt::format("word/media/page-{:03}.jpg", n + 1), file); !added)
      return added;
  }
  // The sources are read here, so an unreadable page image may show up only now; its own error
  // text is preferred to libzip's. On failure the archive stays open and the deleter discards it.
  if (zip_close(archive.get()) != 0) {
    if (std::optional<std::string> unreadable = media.first_error()) return core::fail(*unreadable);
    return core::fail(zip_strerror(archive.get()));
  }
  archive.release();  // zip_close freed it
  return {};
}

}  // namespace documents

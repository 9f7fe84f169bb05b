/*
 * Reads the slide parts out of a presentation package and writes their text as one Markdown file.
 * Each part is unpacked under size limits, parsed into paragraphs and tables, and kept in memory
 * with its number; the slides are then sorted and rendered to a single string. The output file is
 * created only after that, so an error in a slide leaves no output behind. The archive and entry
 * handles belong to unique_ptrs, which release them on early returns.
 */
#include "documents/presentation.hpp"

#include <fmt/format.h>
#include <zip.h>

#include <algorithm>
#include <charconv>
#include <memory>
#include <string_view>

#include "core/output_naming.hpp"
#include "core/path_text.hpp"
#include "documents/markdown_table.hpp"
#include "documents/zip_reader.hpp"

namespace documents {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view kSlidePrefix = "ppt/slides/slide";
constexpr std::string_view kSlideSuffix = ".xml";

// Discards instead of closing, since the archive is only read and has no changes to write.
struct ZipClose {
  void operator()(zip_t* archive) const { zip_discard(archive); }
};
struct ZipFileClose {
  void operator()(zip_file_t* file) const { zip_fclose(file); }
};

// Reads an open entry whole, at most `max_bytes`. Error: the reader's text (a CRC-32 mismatch
// included), or kPresentationTooLarge.
core::Expected<std::string> read_entry(zip_file_t* file, std::size_t max_bytes) {
  std::string bytes;
  char buffer[64 * 1024];
  for (;;) {
    zip_int64_t got = zip_fread(file, buffer, sizeof buffer);
    if (got < 0) return core::fail(zip_file_strerror(file));
    if (got == 0) return bytes;
    // Checked before the append, so `bytes` never grows past the limit; an entry of exactly
    // `max_bytes` passes.
    if (bytes.size() + static_cast<std::size_t>(got) > max_bytes) return core::fail(kPresentationTooLarge);
    bytes.append(buffer, static_cast<std::size_t>(got));
  }
}

}  // namespace

// Strips the prefix and suffix and takes the rest as a decimal number, with one leading "+"
// allowed. "ppt/slides/slide12.xml" gives 12; an empty rest, any other character or a value above
// 4294967295 gives none.
std::optional<std::uint32_t> slide_number_from_name(std::string_view name) {
  while (name.starts_with(kSlidePrefix)) name.remove_prefix(kSlidePrefix.size());
  while (name.ends_with(kSlideSuffix)) name.remove_suffix(kSlideSuffix.size());
  if (name.starts_with('+')) name.remove_prefix(1);
  if (name.empty() || !std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return std::nullopt;
  std::uint32_t number = 0;
  auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), number);
  if (error != std::errc() || end != name.data() + name.size()) return std::nullopt;
  return number;
}

core::Expected<std::string> slides_markdown(const std::vector<Slide>& slides, std::size_t max_cells) {
  std::string out;
  std::size_t cells = 0;
  for (const Slide& slide : slides) {
    out += fmt::format("## Slide {}\n\n", slide.number);
    if (slide.blocks.empty()) out += "_No text on this slide._\n\n";
    for (const SlideBlock& block : slide.blocks) {
      if (const auto* paragraph = std::get_if<SlideParagraph>(&block)) {
        out += paragraph->text;
        out += "\n\n";
        continue;
      }
      const auto& rows = std::get<SlideTable>(block).rows;
      std::size_t width = 0;
      for (const auto& row : rows) width = std::max(width, row.size());
      // Counts cells as padded to the widest row, before the table is rendered: rows of 3 and 1
      // cells count as 3 * 2 = 6. The sum runs on over all slides.
      cells += width * rows.size();
      if (cells > max_cells) return core::fail(kPresentationTooLarge);
      out += markdown_pipe_table(rows);
    }
  }
  return out;
}

core::Expected<fs::path> presentation_to_markdown(const fs::path& source, const std::optional<fs::path>& output_dir,
                                                  const PresentationLimits& limits) {
  std::optional<std::string> extension = core::extension_text(source);
  if (extension == "ppt" || extension == "key")
    return core::fail("Save the presentation as PPTX before converting it.");

  auto opened = open_zip_for_reading(source);
  if (!opened) return std::unexpected(opened.error());
  if (!opened->archive) return core::fail("Could not read presentation: " + opened->zip_error);
  std::unique_ptr<zip_t, ZipClose> archive(opened->archive);

  std::vector<Slide> slides;
  std::size_t total = 0;
  zip_int64_t count = zip_get_num_entries(archive.get(), 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    auto index = static_cast<zip_uint64_t>(i);
    // Opened before its name is tested, so an entry that cannot be opened fails the conversion
    // even when it is no slide.
    std::unique_ptr<zip_file_t, ZipFileClose> entry(zip_fopen_index(archive.get(), index, 0));
    if (!entry) return core::fail("Could not read presentation entry: " + std::string(zip_strerror(archive.get())));
    const char* stored = zip_get_name(archive.get(), index, ZIP_FL_ENC_RAW);
    std::string_view name = stored ? stored : "";
    if (!name.starts_with(kSlidePrefix) || !name.ends_with(kSlideSuffix)) continue;
    // A slide name without a usable number takes the entry's position in the archive instead, so
    // the slide is still included.
    auto number = slide_number_from_name(name).value_or(static_cast<std::uint32_t>(i));

    // Each entry is read within this room, so `total` never exceeds max_total_bytes and the
    // subtraction cannot wrap. With the defaults, 250 MiB already read leave 6 MiB for the next
    // slide.
    std::size_t room = std::min(limits.max_entry_bytes, limits.max_total_bytes - total);
    auto bytes = read_entry(entry.get(), room);
    if (!bytes) return std::unexpected(bytes.error());
    total += bytes->size();
    auto blocks = slide_xml_to_markdown(*bytes, limits.slide);
    if (!blocks) return std::unexpected(blocks.error());
    slides.push_back(Slide{number, std::move(*blocks)});
  }
  // Archive order need not be slide order. Sorting by number puts 2 before 10, and equal numbers
  // keep their archive order.
  std::stable_sort(slides.begin(), slides.end(), [](const Slide& a, const Slide& b) { return a.number < b.number; });
  if (slides.empty()) return core::fail("No slides were found in this presentation.");

  // While parsing, max_cells held for each slide on its own; here it holds for all of them
  // together, with short rows padded.
  auto markdown = slides_markdown(slides, limits.slide.max_cells);
  if (!markdown) return std::unexpected(markdown.error());
  // Written aside and moved into its free name when whole: a kill never leaves a torn file there.
  auto output = core::AsideOutput::create(source, output_dir, " (markdown)", "md");
  if (!output) return std::unexpected(output.error());
  if (auto written = core::write_all(output->file().get(), *markdown); !written)
    return std::unexpected(written.error());
  return output->publish();
}

}  // namespace documents

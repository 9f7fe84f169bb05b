/*
 * Turns a PDF into a Word document of page pictures. The pages are counted, an external renderer
 * writes a JPEG per page into a private temporary folder, and those files are packed into the
 * target, which is then reopened and checked. The page count is settled before the renderer
 * starts, because progress, error texts and the final completeness check depend on it. While the
 * renderer runs, its progress is judged by polling the number of files in the folder. Steps after
 * the folder is made return early on failure and leave the tidying to one scope guard.
 */
#include "documents/pdf_to_word.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <thread>

#include "core/ascii_text.hpp"
#include "core/folders.hpp"
#include "core/path_text.hpp"
#include "core/uuid.hpp"
#include "documents/page_images_docx.hpp"
#include "documents/zip_reader.hpp"
#include "pdf/pdf_document.hpp"
#include "pdf/poppler_tools.hpp"
#include "process/output_text.hpp"
#include "process/runner.hpp"
#include "runtime/tool_locator.hpp"

namespace documents {
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr std::chrono::seconds kPdfinfoTimeout{15};

// The temporary folder goes with everything in it, and the target with a failure.
class Cleanup {
 public:
  Cleanup(fs::path folder, fs::path target) : m_folder(std::move(folder)), m_target(std::move(target)) {}
  ~Cleanup() {
    // The error_code overloads keep the destructor from throwing; a target that was never written
    // is no error.
    std::error_code ignored;
    fs::remove_all(m_folder, ignored);
    if (!m_succeeded) fs::remove(m_target, ignored);
  }
  void succeeded() { m_succeeded = true; }

 private:
  fs::path m_folder;
  fs::path m_target;
  // False until the very end, so an early return counts as a failure and takes the target with it.
  bool m_succeeded = false;
};

// Caps instead of wrapping: 4294967296 would give 4294967295, not 0.
std::uint32_t count_u32(std::size_t count) {
  return static_cast<std::uint32_t>(std::min<std::size_t>(count, std::numeric_limits<std::uint32_t>::max()));
}

// Watches the renderer until it exits with 0; see RendererWatch for the limits.
core::Expected<void> watch_renderer(process::Child& child, const fs::path& folder, std::uint32_t total,
                                    std::uint32_t& done, const PageProgress& reporter, const RendererWatch& watch) {
  Clock::time_point last = Clock::now();
  for (;;) {
    // Counted before the exit check, so pages that appear between the two are not in `done`;
    // pdf_to_word counts again once the renderer has ended.
    std::uint32_t count = count_u32(collect_rendered_pages(folder).size());
    if (count > done) {
      done = count;
      last = Clock::now();
      if (reporter) reporter(std::min(done, total), total, false);
    }
    auto exited = child.try_wait();
    if (!exited) {
      stop_renderer(child);
      return core::fail("Could not monitor the PDF renderer: " + exited.error().message);
    }
    // The outer value says that the status could be read, the inner one that the renderer has
    // ended. This comes before the time limits, so an exit with 0 succeeds even when a limit has
    // just run out.
    if (*exited) {
      if (**exited == 0) return {};
      stop_renderer(child);
      return core::fail(
          fmt::format("PDF page rendering stopped after {} of {} pages (exit code {}).", done, total, **exited));
    }
    auto quiet = Clock::now() - last;
    // With the default limits the first page must show within 15 seconds; if it comes at second
    // 10, the next has until second 100 (10 + 90).
    if (quiet >= watch.start_limit && count == 0) {
      stop_renderer(child);
      return core::fail(fmt::format("PDF rendering did not start within {} seconds.", watch.start_limit.count()));
    }
    if (quiet >= watch.stall_limit) {
      stop_renderer(child);
      return core::fail(fmt::format("PDF rendering stopped responding after {} of {} pages.", done, total));
    }
    std::this_thread::sleep_for(watch.poll);
  }
}

// Only the first page is tested: pdftoppm writes every page alike.
core::Expected<void> check_first_page_is_jpeg(const fs::path& page) {
  int fd = ::open(page.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return core::fail(core::os_error_text(errno));
  unsigned char magic[2] = {0, 0};
  std::size_t got = 0;
  int code = 0;
  // One read may return a single byte, so it is repeated until both are there. End of file leaves
  // `code` at 0 and `got` below 2, which has its own message below.
  while (got < sizeof magic) {
    ssize_t n = ::read(fd, magic + got, sizeof magic - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) code = errno;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  ::close(fd);
  if (code != 0) return core::fail("The PDF renderer returned an unreadable page: " + core::os_error_text(code));
  if (got < sizeof magic) return core::fail("The PDF renderer returned an unreadable page: unexpected end of file");
  // FF D8 is the start-of-image marker that opens a JPEG stream.
  if (magic[0] != 0xFF || magic[1] != 0xD8) return core::fail("The PDF renderer did not return JPEG pages.");
  return {};
}

// Reopens the finished package: it must open as a ZIP and hold the main document part. That part
// is only looked up; its XML is not read.
core::Expected<void> check_written_document(const fs::path& target) {
  auto opened = open_zip_for_reading(target);
  if (!opened) return core::fail("The converter did not create a document: " + opened.error().message);
  if (!opened->archive) return core::fail("The Word document is invalid: " + opened->zip_error);
  // Must come before the discard, which frees the archive. A negative index means that there is no
  // such entry.
  bool has_body = zip_name_locate(opened->archive, "word/document.xml", 0) >= 0;
  zip_discard(opened->archive);
  if (!has_body) return core::fail("The Word document has no document body.");
  return {};
}

}  // namespace

// Tests the start of each trimmed line, so a title that merely contains "Pages:" does not match.
// "Pages:   12" gives 12; a line with 0 or no number is passed over and the search goes on.
std::optional<std::uint32_t> page_count_from_pdfinfo(std::string_view output) {
  while (!output.empty()) {
    std::size_t end = output.find('\n');
    std::string_view line = core::trim_ascii_space(output.substr(0, end));
    if (line.starts_with("Pages:")) {
      std::optional<std::uint32_t> count = core::parse_u32(core::trim_ascii_space(line.substr(6)));
      if (count && *count > 0) return count;
    }
    // On a last line without a newline, `end + 1` would wrap to 0, remove nothing and loop for
    // ever.
    if (end == std::string_view::npos) break;
    output.remove_prefix(end + 1);
  }
  return std::nullopt;
}

// A pdfinfo that is missing, fails or prints no usable count is not reported as an error; the PDF
// is loaded instead.
core::Expected<std::uint32_t> pdf_page_count(const fs::path& pdf) {
  if (std::optional<fs::path> pdfinfo = runtime::find_tool(pdf::kPdfinfo)) {
    std::error_code error;
    fs::path absolute = fs::absolute(pdf, error);
    auto output = process::run_command(*pdfinfo, {(error ? pdf : absolute).string()}, kPdfinfoTimeout);
    if (output && output->status == 0) {
      if (auto count = page_count_from_pdfinfo(process::lossy_utf8(output->stdout))) return *count;
    }
  }
  auto document = pdf::load_pdf(pdf);
  if (!document) return std::unexpected(document.error());
  try {
    return count_u32((*document)->getAllPages().size());
  } catch (const std::exception& error) {
    return core::fail(fmt::format("Could not read {}: {}", pdf.string(), pdf::pdf_error_text(error)));
  }
}

// A failure part-way through the listing gives the pages found until then, so the caller has to
// compare the count.
std::vector<fs::path> collect_rendered_pages(const fs::path& folder) {
  std::vector<fs::path> pages;
  std::error_code error;
  fs::directory_iterator entries(folder, error);
  if (error) return pages;
  for (auto it = entries; it != fs::directory_iterator(); it.increment(error)) {
    if (error) break;
    if (core::extension_text(it->path()) == "jpg") pages.push_back(it->path());
  }
  return pages;
}

// The wait lets the renderer end before the caller removes the folder it writes to. An unreadable
// status ends the wait too, and after 3 seconds the function returns even if the process is still
// there.
void stop_renderer(process::Child& child) {
  child.kill();
  auto deadline = Clock::now() + std::chrono::seconds(3);
  while (Clock::now() < deadline) {
    auto exited = child.try_wait();
    if (!exited || *exited) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

core::Expected<void> pdf_to_word(const fs::path& pdf, const fs::path& target, const PageProgress& reporter,
                                 const RendererWatch& watch) {
  std::error_code error;
  fs::remove(target, error);

  auto base = core::user_temp_dir();
  if (!base) return std::unexpected(base.error());
  fs::path folder = *base / fmt::format("kelto-pdf-docx-{}", core::uuid_v4());
  // mkdir fails if the name exists, so the folder is new, and mode 0700 keeps it to its owner. The
  // guard is set up only afterwards, and so removes only a folder made here.
  if (::mkdir(folder.c_str(), 0700) != 0) return core::fail(core::os_error_text(errno));
  Cleanup cleanup(folder, target);

  auto total = pdf_page_count(pdf);
  if (!total) return std::unexpected(total.error());
  if (*total == 0) return core::fail("No PDF pages were rendered.");

  std::optional<fs::path> pdftoppm = runtime::find_tool(pdf::kPdftoppm);
  if (!pdftoppm) return core::fail("PDF page rendering needs Poppler (pdftoppm) on Windows and Linux.");
  // Absolute paths: a PDF named "-" or "-png" is then never read as standard input or an option.
  fs::path source = fs::absolute(pdf, error);
  if (error) return core::fail(core::os_error_text(error.value()));
  fs::path prefix_folder = fs::absolute(folder, error);
  if (error) return core::fail(core::os_error_text(error.value()));
  auto child = process::converter_command(*pdftoppm)
                   .args(pdf::pdftoppm_arguments("-jpeg", "120", source, prefix_folder))
                   .spawn();
  if (!child) return core::fail("Could not start the PDF renderer: " + child.error().message);

  std::uint32_t done = 0;
  if (auto watched = watch_renderer(*child, folder, *total, done, reporter, watch); !watched) return watched;

  std::vector<fs::path> pages = collect_rendered_pages(folder);
  // An exit status of 0 is not enough: the number of files must match too. As `total` is above 0,
  // this also makes pages.front() valid below.
  if (pages.size() != *total)
    return core::fail(fmt::format("The PDF renderer returned {} of {} pages.", pages.size(), *total));
  // A folder lists its files in no set order. pdftoppm pads page numbers with zeros to one width,
  // so byte order is page order, with 02 before 10.
  std::sort(pages.begin(), pages.end(), [](const fs::path& a, const fs::path& b) { return a.native() < b.native(); });
  // Catches up when the renderer ended before the watch saw its last files: with 7 of 10 seen,
  // (10, 10, false) is reported before packing starts.
  if (done < *total && reporter) reporter(*total, *total, false);

  if (auto jpeg = check_first_page_is_jpeg(pages.front()); !jpeg) return jpeg;
  std::uint32_t n = count_u32(pages.size());
  if (reporter) reporter(n, n, true);

  if (auto written = write_page_images_docx(pdf, pages, target); !written) return written;
  if (auto checked = check_written_document(target); !checked) return checked;
  // Must stay after the check: from here on the guard spares the target and removes only the
  // folder.
  cleanup.succeeded();
  return {};
}

}  // namespace documents

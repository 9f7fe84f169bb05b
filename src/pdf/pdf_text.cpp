/*
 * Extracts a PDF's text layer with poppler, after measuring with qpdf how much content each page
 * would make poppler decode. Both libraries open the same file; for each page the qpdf side runs
 * first, and a page over its budget ends the extraction before poppler lays it out. The measuring
 * decodes streams into a pipeline that only counts, with one running total and one set of visited
 * objects per page. Page texts are joined into one string, which is returned or written to a new
 * output file.
 */
#include "pdf/pdf_text.hpp"

#include <fmt/format.h>
#include <poppler/cpp/poppler-document.h>
#include <poppler/cpp/poppler-global.h>
#include <poppler/cpp/poppler-page.h>

#include <memory>
#include <mutex>
#include <qpdf/Pipeline.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <set>
#include <vector>

#include "core/utf8_text.hpp"
#include "pdf/output_files.hpp"
#include "pdf/pdf_document.hpp"

namespace pdf {
namespace fs = std::filesystem;

namespace {

constexpr const char* kPageTooLarge =
    "A page in this PDF is too large to extract safely. Convert it to Word to keep the page images.";
constexpr const char* kNoTextLayer = "This PDF has no text layer. Use OCR instead for scanned PDFs.";

// Not derived from std::exception, so handlers for decoding errors do not catch it and
// count_stream can tell a spent budget from a broken stream.
struct BudgetExceeded {};

// Counts decoded bytes against a page's budget and stops the decoding as soon as it is spent.
class BudgetPipeline : public Pipeline {
 public:
  BudgetPipeline(std::size_t& remaining, bool& exceeded)
      : Pipeline("page content budget", nullptr), m_remaining(remaining), m_exceeded(exceeded) {}

  // Compares before subtracting, because the unsigned remainder would wrap. With 100 bytes left, a
  // write of 60 leaves 40 and a following write of 50 throws; a write of exactly 40 would still
  // pass.
  void write(unsigned char const*, size_t length) override {
    if (length > m_remaining) {
      m_exceeded = true;
      m_remaining = 0;
      throw BudgetExceeded{};
    }
    m_remaining -= length;
  }
  void finish() override {}

 private:
  // References into the owning PageContentBudget, so the total carries over from one stream of the
  // page to the next.
  std::size_t& m_remaining;
  bool& m_exceeded;
};

// Walks what poppler decodes to lay out one page's text. Returns false once the budget is spent.
class PageContentBudget {
 public:
  explicit PageContentBudget(std::size_t budget) : m_remaining(budget) {}

  // Use a fresh object for each page, since the remainder and the visited set are never reset.
  // Resources are looked up with inheritance, as a page may take them from a parent node in the
  // page tree.
  bool admit(QPDFPageObjectHelper page) {
    for (QPDFObjectHandle& stream : page.getPageContents()) {
      if (!count_stream(stream)) return false;
    }
    if (!count_resources(page.getAttribute("/Resources", false))) return false;
    QPDFObjectHandle annotations = page.getObjectHandle().getKey("/Annots");
    if (annotations.isArray()) {
      for (QPDFObjectHandle annotation : annotations.aitems()) {
        if (!annotation.isDictionary()) continue;
        QPDFObjectHandle normal = annotation.getKey("/AP").isDictionary() ? annotation.getKey("/AP").getKey("/N")
                                                                          : QPDFObjectHandle::newNull();
        if (normal.isStream()) {
          if (!count_form(normal)) return false;
        } else if (normal.isDictionary()) {
          // A normal appearance may be a dictionary of states, such as a checkbox's on and off.
          // Each state's stream is counted, whichever one is showing.
          for (auto& [state, appearance] : normal.ditems()) {
            if (appearance.isStream() && !count_form(appearance)) return false;
          }
        }
      }
    }
    return true;
  }

 private:
  bool count_stream(QPDFObjectHandle stream) {
    if (!stream.isStream()) return true;
    // Marks the object before decoding it, so a stream reached by several routes costs its bytes
    // once. Direct objects have no number to remember.
    if (stream.isIndirect() && !m_seen.insert(stream.getObjGen()).second) return true;
    BudgetPipeline counter(m_remaining, m_exceeded);
    try {
      // Undoes lossless filters only; image data under a lossy filter such as DCT counts at its
      // encoded size. The last argument suppresses qpdf's warnings.
      stream.pipeStreamData(&counter, 0, qpdf_dl_specialized, true);
    } catch (const std::exception&) {
      // A stream qpdf cannot decode is poppler's to judge; only the budget stops the page here.
    } catch (const BudgetExceeded&) {
    }
    return !m_exceeded;
  }

  bool count_form(QPDFObjectHandle form) {
    if (!count_stream(form)) return false;
    return count_resources(form.getDict().getKey("/Resources"));
  }

  bool count_resources(QPDFObjectHandle resources) {
    if (!resources.isDictionary()) return true;
    QPDFObjectHandle xobjects = resources.getKey("/XObject");
    if (!xobjects.isDictionary()) return true;
    for (auto& [name, xobject] : xobjects.ditems()) {
      if (!xobject.isFormXObject()) continue;
      // Also ends cycles: count_form marks a form through count_stream before walking its
      // resources, so a form that lists itself is skipped here.
      if (xobject.isIndirect() && m_seen.count(xobject.getObjGen())) continue;
      if (!count_form(xobject)) return false;
    }
    return true;
  }

  std::size_t m_remaining;
  bool m_exceeded = false;
  std::set<QPDFObjGen> m_seen;
};

// The handler is a setting for the whole process, so it is installed once even when several
// threads extract text.
void silence_poppler() {
  static std::once_flag once;
  std::call_once(once, [] { poppler::set_debug_error_function([](const std::string&, void*) {}, nullptr); });
}

}  // namespace

core::Expected<std::string> extract_pdf_text(const fs::path& path, std::size_t max_page_content_bytes) {
  auto document = load_pdf(path);
  if (!document) return std::unexpected(document.error());

  // These helpers point into `document`, which has to stay open while the loop below reads their
  // streams.
  std::vector<QPDFPageObjectHelper> pages;
  try {
    pages = QPDFPageDocumentHelper(**document).getAllPages();
  } catch (const std::exception& error) {
    return core::fail(fmt::format("Could not extract PDF text: {}", pdf_error_text(error)));
  }

  silence_poppler();
  std::unique_ptr<poppler::document> text_document(poppler::document::load_from_file(path.string()));
  if (!text_document || text_document->is_locked()) {
    return core::fail("Could not extract PDF text: poppler could not open the document.");
  }

  std::string text;
  int count = text_document->pages();
  for (int index = 0; index < count; ++index) {
    if (static_cast<std::size_t>(index) < pages.size()) {
      try {
        PageContentBudget budget(max_page_content_bytes);
        if (!budget.admit(pages[static_cast<std::size_t>(index)])) return core::fail(kPageTooLarge);
      } catch (const std::exception& error) {
        return core::fail(fmt::format("Could not extract PDF text: {}", pdf_error_text(error)));
      }
    }
    std::unique_ptr<poppler::page> page(text_document->create_page(index));
    if (!page) return core::fail(fmt::format("Could not extract PDF text: page {} could not be read.", index + 1));
    // An empty rectangle selects the whole page.
    poppler::byte_array utf8 = page->text(poppler::rectf(), poppler::page::non_raw_non_physical_layout).to_utf8();
    // Poppler ends a page with blank lines and a form feed; the page's own line break follows.
    std::string_view page_text(utf8.data(), utf8.size());
    while (!page_text.empty() && (page_text.back() == '\n' || page_text.back() == '\f')) page_text.remove_suffix(1);
    // A page that reads "ab\n\n\f" adds "ab\n", and a page without text adds a lone "\n". Page
    // breaks therefore survive, and the blank check after the loop still recognizes a PDF whose
    // pages are all empty.
    text.append(page_text);
    text.push_back('\n');
  }

  if (core::is_blank(text)) return core::fail(kNoTextLayer);
  return text;
}

core::Expected<fs::path> pdf_to_text_file(const fs::path& pdf, std::string_view extension,
                                          const std::optional<fs::path>& output_dir) {
  auto text = extract_pdf_text(pdf);
  if (!text) return std::unexpected(text.error());
  // Claimed only once the text is complete, so a PDF that cannot be extracted takes up no output
  // name.
  auto file = NewOutput::claim(pdf, output_dir, " (text)", extension);
  if (!file) return std::unexpected(file.error());
  if (auto written = file->write(*text); !written) return std::unexpected(written.error());
  return file->finish();
}

}  // namespace pdf

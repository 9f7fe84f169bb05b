#include "pdf/pdf_split.hpp"

#include <fmt/format.h>

#include <qpdf/QPDFAcroFormDocumentHelper.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>
#include <set>

#include "pdf/output_files.hpp"
#include "pdf/pdf_document.hpp"

namespace pdf {
namespace fs = std::filesystem;

namespace {

// Whether pages may list resources that only other pages use, which is when trimming each page's
// resources to what its content names pays off: a page-tree node that passes resources down, or
// a resources or XObject dictionary that two pages or forms share. Call before inherited
// attributes are pushed onto the pages.
bool pages_share_resources(QPDF& document) {
  std::set<QPDFObjGen> nodes;
  std::set<QPDFObjGen> dictionaries;
  auto first_sighting = [&](QPDFObjectHandle object) {
    return !object.isIndirect() || dictionaries.insert(object.getObjGen()).second;
  };
  std::vector<QPDFObjectHandle> queue{document.getRoot().getKey("/Pages")};
  while (!queue.empty()) {
    QPDFObjectHandle node = queue.back();
    queue.pop_back();
    if (node.isIndirect() && !nodes.insert(node.getObjGen()).second) continue;
    QPDFObjectHandle dict = node.isStream() ? node.getDict() : node;
    if (!dict.isDictionary()) continue;
    QPDFObjectHandle kids = dict.getKey("/Kids");
    if (kids.isArray()) {
      if (dict.hasKey("/Resources")) return true;
      for (QPDFObjectHandle kid : kids.aitems()) queue.push_back(kid);
      continue;
    }
    QPDFObjectHandle resources = dict.getKey("/Resources");
    if (!resources.isDictionary()) continue;
    if (!first_sighting(resources)) return true;
    QPDFObjectHandle xobjects = resources.getKey("/XObject");
    if (!xobjects.isDictionary()) continue;
    if (!first_sighting(xobjects)) return true;
    for (auto& [name, xobject] : xobjects.ditems()) {
      if (xobject.isFormXObject()) queue.push_back(xobject);
    }
  }
  return false;
}

// Removes what a failed split wrote, so that no partial page set is left.
void remove_pages(const fs::path& folder, const std::vector<fs::path>& written) {
  std::error_code ignored;
  for (const fs::path& page : written) fs::remove(page, ignored);
  fs::remove(folder, ignored);
}

struct SplitSource {
  QPDF& document;
  std::string version;
  bool trim_resources = false;
  QPDFAcroFormDocumentHelper* form = nullptr;
};

// Writes one page as a PDF of its own under `name` in `folder`. Error: the reason alone.
core::Expected<fs::path> write_page(SplitSource& source, QPDFPageObjectHelper& page, const fs::path& path) {
  auto file = NewOutput::create(path);
  if (!file) return std::unexpected(file.error());
  try {
    if (source.trim_resources) page.removeUnreferencedResources();
    QPDF single;
    single.emptyPDF();
    QPDFPageDocumentHelper(single).addPage(page, false);
    if (source.form) {
      QPDFAcroFormDocumentHelper single_form(single);
      QPDFObjectHandle copy = single.copyForeignObject(page.getObjectHandle());
      single_form.fixCopiedAnnotations(copy, page.getObjectHandle(), *source.form);
    }
    QPDFWriter writer(single);
    writer.setOutputPipeline(&file->pipeline());
    writer.setDecodeLevel(qpdf_dl_none);
    writer.setCompressStreams(false);
    writer.setMinimumPDFVersion(source.version);
    writer.write();
  } catch (const std::exception& error) {
    return core::fail(pdf_error_text(error));
  }
  return file->finish_unsynced();
}

}  // namespace

core::Expected<std::vector<fs::path>> split_pdf(const fs::path& pdf, const std::optional<fs::path>& output_dir) {
  auto loaded = load_pdf(pdf);
  if (!loaded) return std::unexpected(loaded.error());
  QPDF& source = **loaded;

  std::vector<QPDFPageObjectHelper> pages;
  SplitSource split{source};
  std::unique_ptr<QPDFAcroFormDocumentHelper> form;
  try {
    split.trim_resources = pages_share_resources(source);
    QPDFPageDocumentHelper page_list(source);
    page_list.pushInheritedAttributesToPage();
    pages = page_list.getAllPages();
    split.version = source.getPDFVersion();
    form = std::make_unique<QPDFAcroFormDocumentHelper>(source);
    if (form->hasAcroForm()) split.form = form.get();
  } catch (const std::exception& error) {
    return core::fail(fmt::format("Could not read {}: {}", pdf.string(), pdf_error_text(error)));
  }

  auto folder = create_page_folder(pdf, output_dir);
  if (!folder) return std::unexpected(folder.error());

  std::vector<fs::path> written;
  for (std::size_t index = 0; index < pages.size(); ++index) {
    std::size_t number = index + 1;
    auto page = write_page(split, pages[index], *folder / fmt::format("Page {:03}.pdf", number));
    if (!page) {
      remove_pages(*folder, written);
      return core::fail(fmt::format("Could not save page {}: {}", number, page.error().message));
    }
    written.push_back(*page);
  }
  // The pages reach the disk together: one wait for all instead of one per page.
  if (auto failed = sync_files(written)) {
    remove_pages(*folder, written);
    return core::fail(fmt::format("Could not save page {}: {}", failed->index + 1, failed->message));
  }
  return written;
}

}  // namespace pdf

#include "pdf/pdf_merge.hpp"

#include <fmt/format.h>

#include <memory>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include "pdf/output_files.hpp"
#include "pdf/pdf_document.hpp"

namespace pdf {
namespace fs = std::filesystem;

namespace {

std::unexpected<core::Error> save_error(const std::string& reason) {
  return core::fail(fmt::format("Could not save merged PDF: {}", reason));
}

// Gives `result` the entries of the first source's catalog but its page tree and outline. Call
// after that source's pages were added, so that references to them land on the copies.
void copy_catalog_entries(QPDF& first, QPDF& result) {
  QPDFObjectHandle catalog = first.getRoot();
  QPDFObjectHandle entries = QPDFObjectHandle::newDictionary();
  for (const std::string& key : catalog.getKeys()) {
    if (key == "/Pages" || key == "/Outlines" || key == "/Type") continue;
    entries.replaceKey(key, catalog.getKey(key));
  }
  if (entries.getKeys().empty()) return;
  QPDFObjectHandle copied = result.copyForeignObject(first.makeIndirectObject(entries));
  QPDFObjectHandle root = result.getRoot();
  for (auto& [key, value] : copied.ditems()) root.replaceKey(key, value);
}

}  // namespace

core::Expected<fs::path> merge_pdfs(const std::vector<fs::path>& pdfs, const std::optional<fs::path>& output_dir) {
  // Copied stream data is read from the sources while the result is written, so they stay open.
  std::vector<std::unique_ptr<QPDF>> sources;
  QPDF result;
  bool any_page_tree = false;
  try {
    result.emptyPDF();
    QPDFPageDocumentHelper result_pages(result);
    for (const fs::path& path : pdfs) {
      auto source = load_pdf(path);
      if (!source) return std::unexpected(source.error());
      QPDF& document = **source;
      try {
        if (!document.getRoot().getKey("/Pages").isDictionary()) {
          sources.push_back(std::move(*source));
          continue;
        }
        any_page_tree = true;
        QPDFPageDocumentHelper pages(document);
        pages.pushInheritedAttributesToPage();
        for (QPDFPageObjectHelper& page : pages.getAllPages()) result_pages.addPage(page, false);
        if (sources.empty()) copy_catalog_entries(document, result);
      } catch (const std::exception& error) {
        return core::fail(fmt::format("Could not read {}: {}", path.string(), pdf_error_text(error)));
      }
      sources.push_back(std::move(*source));
    }
  } catch (const std::exception& error) {
    return core::fail(pdf_error_text(error));
  }
  if (!any_page_tree) return core::fail("No PDF pages found.");

  auto file = NewOutput::claim(pdfs.front(), output_dir, " (merged)", "pdf");
  if (!file) return std::unexpected(file.error());
  try {
    QPDFWriter writer(result);
    writer.setOutputPipeline(&file->pipeline());
    // Page content, fonts and images travel as the bytes they are.
    writer.setDecodeLevel(qpdf_dl_none);
    writer.setCompressStreams(false);
    writer.forcePDFVersion("1.5");
    writer.write();
  } catch (const std::exception& error) {
    return save_error(pdf_error_text(error));
  }
  auto finished = file->finish();
  if (!finished) return save_error(finished.error().message);
  return finished;
}

}  // namespace pdf

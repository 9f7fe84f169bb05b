#pragma once

#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <string>

#include "core/error.hpp"

namespace pdf {

inline constexpr const char* kNoTargetFormat = "No target format selected.";

// Opens and parses a whole PDF with qpdf; objects are read as they are used (from a copy in
// memory up to 256 MiB, else from the open file), so the document must outlive every object
// taken from it. Warnings are not printed.
// Error: "Could not read {}: {}" with the path and the system's or qpdf's text.
core::Expected<std::unique_ptr<QPDF>> load_pdf(const std::filesystem::path& path);

// The display text of an error that qpdf threw: a system error as "... (os error N)", a PDF
// error as qpdf words it, anything else as its what().
std::string pdf_error_text(const std::exception& error);

// Whether `pdfimages -list` lists an image, when it runs and succeeds; else
// document_has_image_stream of the loaded document. Error: the text of load_pdf.
core::Expected<bool> pdf_has_images(const std::filesystem::path& path);

// Whether any stream of the document has the name /Image directly (not through a reference)
// under /Subtype. Reads every object; qpdf may throw.
bool document_has_image_stream(QPDF& document);

// The bytes of a name, given directly or through one indirect object; nothing otherwise.
std::optional<std::string> resolve_pdf_name(QPDFObjectHandle object);

// The folder that holds `path`: empty for a bare file name, "." for a root or an empty path.
std::filesystem::path parent_folder(const std::filesystem::path& path);

}  // namespace pdf

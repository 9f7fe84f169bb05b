#include "pdf/pdf_document.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <qpdf/QPDFExc.hh>
#include <qpdf/QPDFSystemError.hh>

#include "pdf/poppler_tools.hpp"

namespace pdf {
namespace fs = std::filesystem;

std::string pdf_error_text(const std::exception& error) {
  if (auto system = dynamic_cast<const QPDFSystemError*>(&error)) return core::os_error_text(system->getErrno());
  if (auto damaged = dynamic_cast<const QPDFExc*>(&error)) return damaged->getMessageDetail();
  return error.what();
}

core::Expected<std::unique_ptr<QPDF>> load_pdf(const fs::path& path) {
  auto failure = [&](const std::string& reason) {
    return core::fail(fmt::format("Could not read {}: {}", path.string(), reason));
  };
  // Non-blocking: a FIFO put under the name would otherwise wait for a writer here.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return failure(core::os_error_text(errno));
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    int code = S_ISDIR(info.st_mode) ? EISDIR : errno ? errno : EINVAL;
    ::close(fd);
    return failure(core::os_error_text(code));
  }
  std::FILE* file = ::fdopen(fd, "rb");
  if (!file) {
    int code = errno;
    ::close(fd);
    return failure(core::os_error_text(code));
  }
  auto document = std::make_unique<QPDF>();
  try {
    document->setSuppressWarnings(true);
    document->processFile(path.c_str(), file, true);
  } catch (const std::exception& error) {
    return failure(pdf_error_text(error));
  }
  return document;
}

bool document_has_image_stream(QPDF& document) {
  for (QPDFObjectHandle& object : document.getAllObjects()) {
    if (!object.isStream()) continue;
    QPDFObjectHandle subtype = object.getDict().getKey("/Subtype");
    if (!subtype.isIndirect() && subtype.isNameAndEquals("/Image")) return true;
  }
  return false;
}

core::Expected<bool> pdf_has_images(const fs::path& path) {
  // The listing keeps the document out of this process's memory.
  if (std::optional<bool> listed = pdfimages_lists_an_image(path)) return *listed;
  auto document = load_pdf(path);
  if (!document) return std::unexpected(document.error());
  try {
    return document_has_image_stream(**document);
  } catch (const std::exception& error) {
    return core::fail(fmt::format("Could not read {}: {}", path.string(), pdf_error_text(error)));
  }
}

std::optional<std::string> resolve_pdf_name(QPDFObjectHandle object) {
  try {
    if (object.isIndirect()) {
      // One level only: an indirect object that itself holds a reference is not followed.
      QPDF* owner = object.getOwningQPDF();
      if (!owner) return std::nullopt;
      QPDFObjectHandle target = owner->getObjectByObjGen(object.getObjGen());
      if (target.isName()) return target.getName().substr(1);
      return std::nullopt;
    }
    if (object.isName()) return object.getName().substr(1);
  } catch (const std::exception&) {
  }
  return std::nullopt;
}

fs::path parent_folder(const fs::path& path) {
  if (path.empty() || !path.has_relative_path()) return ".";
  return path.parent_path();
}

}  // namespace pdf

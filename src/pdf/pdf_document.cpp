#include "pdf/pdf_document.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <qpdf/BufferInputSource.hh>
#include <qpdf/QPDFExc.hh>
#include <qpdf/QPDFSystemError.hh>

#include "core/file_write.hpp"
#include "pdf/poppler_tools.hpp"

namespace pdf {
namespace fs = std::filesystem;

namespace {

// Documents up to this size are read into memory before qpdf parses them.
constexpr std::uint64_t kInMemoryPdfLimit = 256ull << 20;

}  // namespace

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
  auto document = std::make_unique<QPDF>();
  document->setSuppressWarnings(true);
  // A document of ordinary size is read whole first: qpdf reads objects one at a time, with a
  // seek and a small read for each, which is most of the system time of a split or merge.
  if (static_cast<std::uint64_t>(info.st_size) <= kInMemoryPdfLimit) {
    core::UniqueFd owned(fd);
    auto buffer = std::make_unique<Buffer>(static_cast<std::size_t>(info.st_size));
    std::size_t filled = 0;
    while (filled < buffer->getSize()) {
      ssize_t n = ::read(fd, buffer->getBuffer() + filled, buffer->getSize() - filled);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return failure(core::os_error_text(errno));
      if (n == 0) break;  // the file shrank meanwhile: qpdf sees what is there
      filled += static_cast<std::size_t>(n);
    }
    if (filled < buffer->getSize()) {
      auto shorter = std::make_unique<Buffer>(filled);
      std::memcpy(shorter->getBuffer(), buffer->getBuffer(), filled);
      buffer = std::move(shorter);
    }
    try {
      document->processInputSource(std::make_shared<BufferInputSource>(path.string(), buffer.release(), true));
    } catch (const std::exception& error) {
      return failure(pdf_error_text(error));
    }
    return document;
  }
  std::FILE* file = ::fdopen(fd, "rb");
  if (!file) {
    int code = errno;
    ::close(fd);
    return failure(core::os_error_text(code));
  }
  try {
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

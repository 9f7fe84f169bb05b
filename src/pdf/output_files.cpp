#include "pdf/output_files.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <stdexcept>
#include <thread>

#include "core/output_naming.hpp"
#include "core/path_text.hpp"
#include "core/uuid.hpp"

namespace pdf {
namespace fs = std::filesystem;

namespace {

// Small writes are gathered up to this size; larger ones go straight to the file.
constexpr std::size_t kBufferSize = 1 << 20;

class OutputPipeline : public Pipeline {
 public:
  explicit OutputPipeline(NewOutput& output) : Pipeline("output file", nullptr), m_output(output) {}

  void write(unsigned char const* data, size_t length) override {
    auto written = m_output.write(std::string_view(reinterpret_cast<const char*>(data), length));
    if (!written) throw std::runtime_error(written.error().message);
  }
  void finish() override {}

 private:
  NewOutput& m_output;
};

}  // namespace

core::Expected<NewOutput> NewOutput::claim(const fs::path& source, const std::optional<fs::path>& folder,
                                           std::string_view suffix, std::string_view extension) {
  auto claimed = core::AsideOutput::create(source, folder, suffix, extension);
  if (!claimed) return std::unexpected(claimed.error());
  NewOutput output(claimed->path(), std::move(claimed->file()));
  output.m_aside.emplace(std::move(*claimed));
  return output;
}

core::Expected<NewOutput> NewOutput::create(const fs::path& path) {
  // Refused at once when taken (a link too), not only when the finished file would be moved there.
  struct stat taken {};
  if (::lstat(path.c_str(), &taken) == 0) return core::fail(core::os_error_text(EEXIST));
  fs::path folder = path.parent_path();
  std::string extension = core::extension_text(path).value_or("pdf");
  auto created = core::PartFile::create(folder / fmt::format(".kelto-{}.part.{}", core::uuid_v4(), extension), 0666);
  if (!created) return core::fail(core::os_error_text(created.error()));
  NewOutput output(created->path(), std::move(created->file()));
  output.m_part = std::move(*created);
  output.m_exact = path;
  return output;
}

NewOutput::~NewOutput() {
  if (!m_kept && !m_path.empty()) {
    m_file = core::UniqueFd();
    ::unlink(m_path.c_str());
  }
  m_part.release();
}

core::Expected<void> NewOutput::flush() {
  auto written = core::write_all(m_file.get(), m_buffer);
  m_buffer.clear();
  return written;
}

core::Expected<void> NewOutput::write(std::string_view data) {
  if (m_buffer.size() + data.size() > kBufferSize) {
    if (auto flushed = flush(); !flushed) return flushed;
    if (data.size() > kBufferSize) return core::write_all(m_file.get(), data);
  }
  if (m_buffer.capacity() < kBufferSize) m_buffer.reserve(kBufferSize);
  m_buffer.append(data);
  return {};
}

Pipeline& NewOutput::pipeline() {
  if (!m_pipeline) m_pipeline = std::make_unique<OutputPipeline>(*this);
  return *m_pipeline;
}

core::Expected<fs::path> NewOutput::finish() { return finish(true); }

core::Expected<fs::path> NewOutput::finish_unsynced() { return finish(false); }

core::Expected<fs::path> NewOutput::finish(bool sync) {
  if (auto flushed = flush(); !flushed) return std::unexpected(flushed.error());
  // Unsynced, the disk starts on the data at once, so that the later waits find it written.
  if (!sync) ::sync_file_range(m_file.get(), 0, 0, SYNC_FILE_RANGE_WRITE);
  if ((sync && ::fsync(m_file.get()) != 0) || ::close(m_file.release()) != 0) {
    return core::fail(core::os_error_text(errno));
  }
  if (m_aside) {
    auto published = m_aside->publish();
    if (!published) return published;
    m_path = *published;
  } else if (!m_exact.empty()) {
    if (int code = core::move_no_replace(m_path, m_exact); code != 0) return core::fail(core::os_error_text(code));
    m_path = m_exact;
    m_part.release();
  }
  m_kept = true;
  return m_path;
}

std::optional<SyncFailure> sync_files(const std::vector<fs::path>& paths) {
  // Waits that run at the same time end in one commit of the file system's journal, where one
  // after the other each waits for a commit of its own.
  constexpr std::size_t kWaitsAtOnce = 8;
  std::vector<std::string> errors(paths.size());
  std::atomic<std::size_t> next{0};
  auto work = [&] {
    for (std::size_t index = next++; index < paths.size(); index = next++) {
      core::UniqueFd file(::open(paths[index].c_str(), O_RDONLY | O_CLOEXEC));
      if (file.get() < 0 || ::fsync(file.get()) != 0) errors[index] = core::os_error_text(errno);
    }
  };
  {
    std::vector<std::jthread> waits;
    for (std::size_t count = std::min(paths.size(), kWaitsAtOnce); count > 1; --count) waits.emplace_back(work);
    work();
  }
  for (std::size_t index = 0; index < paths.size(); ++index) {
    if (!errors[index].empty()) return SyncFailure{index, errors[index]};
  }
  return std::nullopt;
}

core::Expected<fs::path> create_page_folder(const fs::path& pdf, const std::optional<fs::path>& output_dir) {
  fs::path base = output_dir ? *output_dir : pdf.parent_path();
  if (base.empty()) base = ".";
  std::error_code error;
  fs::create_directories(base, error);
  if (error) return core::fail(core::os_error_text(error.value()));
  std::string stem = core::stem_text(pdf).value_or("PDF");
  for (std::uint64_t n = 1;; ++n) {
    fs::path candidate = base / (n == 1 ? fmt::format("{} pages", stem) : fmt::format("{} pages {}", stem, n));
    // mkdir claims the name: a second split of the same PDF at the same moment takes the next one.
    if (::mkdir(candidate.c_str(), 0777) == 0) return candidate;
    if (errno != EEXIST) return core::fail(core::os_error_text(errno));
    // The pages of an earlier split killed halfway may lie there with the one it was writing.
    core::sweep_dead_part_files(candidate, core::is_aside_output_name);
  }
}

}  // namespace pdf

#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <qpdf/Pipeline.hh>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.hpp"
#include "core/file_write.hpp"
#include "core/output_naming.hpp"
#include "core/part_files.hpp"

namespace pdf {

// Every file the PDF code writes is a new file under a name that nothing else holds. It is written
// aside, under a hidden name marked for its writer's life (core::PartFile), and moved into its
// name when finished: a claimed result into its free name, an exact path only when nothing bears
// it. The file is removed again unless it is finished, so neither a failure nor a kill leaves a
// half-written result under a result's name.
class NewOutput {
 public:
  // "{source stem}{suffix}.{extension}", then " 2", " 3", ... in `folder` (created with its
  // parents) or beside the source. Errors: the texts of output naming.
  static core::Expected<NewOutput> claim(const std::filesystem::path& source,
                                         const std::optional<std::filesystem::path>& folder, std::string_view suffix,
                                         std::string_view extension);
  // Exactly `path`, which must not exist, now nor when the file is finished. Error: the system's
  // text.
  static core::Expected<NewOutput> create(const std::filesystem::path& path);

  // Not to be moved once pipeline() was asked for.
  NewOutput(NewOutput&& other) noexcept = default;
  NewOutput& operator=(NewOutput&&) = delete;
  ~NewOutput();

  // The result's name: for a claimed result the name it would get now, until it is finished.
  std::filesystem::path path() const {
    if (m_kept) return m_path;
    return m_aside ? m_aside->intended_path() : m_exact;
  }
  // Buffered; the error is the system's text.
  core::Expected<void> write(std::string_view data);
  // The same writes for qpdf's writer: a failed write throws std::runtime_error with the text.
  Pipeline& pipeline();
  // Writes what is buffered, closes the file and keeps it under its name. Error: the system's
  // text, or the naming text of core::AsideOutput::publish.
  core::Expected<std::filesystem::path> finish();
  // As finish, without waiting for the disk: for a set of files, each then given to sync_file, so
  // that the disk catches up with all of them at once instead of one by one.
  core::Expected<std::filesystem::path> finish_unsynced();

 private:
  NewOutput(std::filesystem::path path, core::UniqueFd file) : m_path(std::move(path)), m_file(std::move(file)) {}
  core::Expected<void> flush();
  core::Expected<std::filesystem::path> finish(bool sync);

  std::filesystem::path m_path;
  core::UniqueFd m_file;
  std::string m_buffer;
  std::unique_ptr<Pipeline> m_pipeline;
  std::optional<core::AsideOutput> m_aside;
  // For an exact path: its mark, and the name it is moved to.
  core::PartFile m_part;
  std::filesystem::path m_exact;
  bool m_kept = false;
};

// Waits until the data of every file is on the disk, asking for all at once so that the file
// system commits them together. Error: the first file's path that failed and the system's text.
struct SyncFailure {
  std::size_t index;
  std::string message;
};
std::optional<SyncFailure> sync_files(const std::vector<std::filesystem::path>& paths);

// Creates the new folder that receives the pages of `pdf`: "{stem} pages", else "{stem} pages 2",
// "{stem} pages 3", ..., in `output_dir` (created with its parents) or beside the PDF. The stem is
// "PDF" when the file name is not UTF-8. A folder passed over for being taken is swept of the aside
// files of dead writers. Error: the system's text alone.
core::Expected<std::filesystem::path> create_page_folder(const std::filesystem::path& pdf,
                                                         const std::optional<std::filesystem::path>& output_dir);

}  // namespace pdf

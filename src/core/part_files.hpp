#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <string_view>

#include "core/file_write.hpp"

namespace core {

// A file written under a provisional name (an aside output, a received part) that a later run can
// tell from one still being written: the writer holds an exclusive flock on it for as long as it
// lives, so a sweeper that can take that lock knows its writer is gone. The lock belongs to an
// open file of this process, never inherited by child programs (close-on-exec): a program that
// writes the file by name does so while this object keeps the mark.
class PartFile {
 public:
  // Creates `path` exclusively (links not followed) and marks it. The error holds the errno, so
  // that callers can move on to another name on EEXIST.
  static std::expected<PartFile, int> create(const std::filesystem::path& path, int mode);

  PartFile() = default;
  PartFile(PartFile&&) noexcept = default;
  PartFile& operator=(PartFile&&) noexcept = default;

  const std::filesystem::path& path() const { return m_path; }
  // The writing handle. Closing it (or handing it on) keeps the mark.
  UniqueFd& file() { return m_file; }
  // Waits until the data written so far, through any handle or by name, is on the disk.
  void sync() const;
  // Ends the mark, once the file bears its final name or is gone.
  void release();

 private:
  std::filesystem::path m_path;
  UniqueFd m_file;
  UniqueFd m_mark;
};

// A file written in a folder before it has a name (O_TMPFILE): when its writer ends before naming
// it, nothing of it is left, so it needs neither a mark nor a sweep. Not every file system makes
// one; the error then holds the errno, and a named part file serves instead.
class UnnamedFile {
 public:
  static std::expected<UnnamedFile, int> create(const std::filesystem::path& folder, int mode);

  UnnamedFile() = default;
  UnnamedFile(UnnamedFile&&) noexcept = default;
  UnnamedFile& operator=(UnnamedFile&&) noexcept = default;

  int fd() const { return m_file.get(); }
  // Gives the file the name `path`, never replacing anything: EEXIST when the name is taken, else
  // 0 or the errno. The file stays open.
  int name(const std::filesystem::path& path) const;

 private:
  UniqueFd m_file;
};

// ".kelto-{uuid}.part.{ext}": an output written aside in its output folder.
bool is_aside_output_name(std::string_view name);
// "{uuid}.kelto-part": a file being received.
bool is_received_part_name(std::string_view name);

// Removes from `folder` every regular file whose name `is_part_name` accepts and whose writer is
// gone; a file a live writer marks is never touched. Links are not followed and nothing blocks:
// while another writer is just creating a file there, the sweep is left to a later call. Returns
// how many files were removed.
std::size_t sweep_dead_part_files(const std::filesystem::path& folder,
                                  const std::function<bool(std::string_view)>& is_part_name);

}  // namespace core

#pragma once

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/error.hpp"

namespace pdf {

// How the PDF code names what it writes. Nothing is ever replaced: a result is written under a
// hidden temporary name in its final folder and takes its free name only once it is complete, by
// a move that refuses an existing name, so a failure leaves no half-written file and two jobs
// writing into one folder at once still get different names.

// The folder for outputs of `source`: `output_dir`, created with its parents, else the folder that
// holds the source ("." when it has none).
// Error: "Could not create {}. Choose another output folder in Settings. {}".
core::Expected<std::filesystem::path> output_folder_for(const std::filesystem::path& source,
                                                        const std::optional<std::filesystem::path>& output_dir);

// The source's file name less its last extension; "output" when it has none or it is not UTF-8.
std::string output_stem(const std::filesystem::path& source);

class PendingFile {
 public:
  // Creates the temporary file in `folder`. Error: the system's text.
  static core::Expected<PendingFile> create(const std::filesystem::path& folder);

  PendingFile(PendingFile&& other) noexcept;
  PendingFile& operator=(PendingFile&&) = delete;
  PendingFile(const PendingFile&) = delete;
  ~PendingFile();

  // The open stream to write to; closed by finish().
  std::FILE* stream() const { return m_stream; }
  core::Expected<void> write(std::string_view data);
  // Flushes and closes the stream. Error: the system's text of the first failed write.
  core::Expected<void> finish();

  // Moves the finished file to the first free name of "{base}.{extension}", "{base} 2.{extension}",
  // "{base} 3.{extension}", ... in its folder.
  core::Expected<std::filesystem::path> publish_numbered(std::string_view base, std::string_view extension);
  // Moves the finished file to exactly `name` in its folder; fails when that name is taken.
  core::Expected<std::filesystem::path> publish_as(std::string_view name);

 private:
  PendingFile(std::filesystem::path folder, std::filesystem::path temp, std::FILE* stream)
      : m_folder(std::move(folder)), m_temp(std::move(temp)), m_stream(stream) {}

  std::filesystem::path m_folder;
  std::filesystem::path m_temp;
  std::FILE* m_stream = nullptr;
  bool m_published = false;
};

// Creates the new folder that receives the pages of `pdf`: "{stem} pages", else "{stem} pages 2",
// "{stem} pages 3", ..., in `output_dir` (created with its parents) or beside the PDF. The stem is
// "PDF" when the file name is not UTF-8. Error: the system's text alone.
core::Expected<std::filesystem::path> create_page_folder(const std::filesystem::path& pdf,
                                                         const std::optional<std::filesystem::path>& output_dir);

}  // namespace pdf

#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include "core/error.hpp"
#include "core/file_write.hpp"
#include "core/part_files.hpp"

namespace core {

// Every result is named after its source: stem, suffix (" (cropped)", or empty for a plain
// conversion), extension, then " 2", " 3", ... until the name is free. Nothing here replaces an
// existing file.

// The folder results go into: `folder`, created with its parents when given, else the folder that
// holds the source ("." when it has none). Error: "Could not create {}. Choose another output
// folder in Settings. {}".
core::Expected<std::filesystem::path> output_folder_for(const std::filesystem::path& source,
                                                        const std::optional<std::filesystem::path>& folder);

// The first name that nothing on disk bears (an existing file or folder, or a link to one). It only
// looks: two writers asking at the same moment get the same answer, so writers claim their name
// with `create_output_file` instead.
core::Expected<std::filesystem::path> output_path_for(const std::filesystem::path& source,
                                                      const std::optional<std::filesystem::path>& folder,
                                                      std::string_view suffix, std::string_view extension);

struct OutputFile {
  std::filesystem::path path;
  core::UniqueFd file;  // open for writing, empty
};

// The same naming, but the name is claimed by creating the file exclusively: when another writer
// (or a link, even a dangling one) holds a candidate, the next number is tried. Errors: the folder
// text of `output_folder_for`, or `write_error_message` for a creation that failed otherwise.
core::Expected<OutputFile> create_output_file(const std::filesystem::path& source,
                                              const std::optional<std::filesystem::path>& folder,
                                              std::string_view suffix, std::string_view extension);

// An output written aside, under a hidden name of its own in the output folder, and moved into the
// first free standard name only once it is whole: a final name never holds a partial file, even
// when the process is killed halfway. The move never replaces anything (a name taken meanwhile
// moves on to the next number). Unless published, the aside file is removed with this object.
// While it exists it carries the writer's mark (core::PartFile), and a new one first sweeps the
// aside files of dead writers out of its folder (at most once a minute per folder and process).
class AsideOutput {
 public:
  // How a failed creation of the aside file is worded: `write_error_message`, or always
  // "Could not write {}: {}" for callers whose page has no key for a refused folder.
  enum class Wording { standard, plain };
  // Errors: the folder text of `output_folder_for`, or the creation's text in `wording`, naming
  // the result's first free name.
  static core::Expected<AsideOutput> create(const std::filesystem::path& source,
                                            const std::optional<std::filesystem::path>& folder, std::string_view suffix,
                                            std::string_view extension, Wording wording = Wording::standard);
  AsideOutput(AsideOutput&& other) noexcept;
  AsideOutput& operator=(AsideOutput&&) = delete;
  AsideOutput(const AsideOutput&) = delete;
  AsideOutput& operator=(const AsideOutput&) = delete;
  ~AsideOutput();

  // The aside file, open for writing and empty; a program may also write it by name.
  const std::filesystem::path& path() const { return m_part.path(); }
  core::UniqueFd& file() { return m_part.file(); }
  // The name the result would get now, for error texts.
  std::filesystem::path intended_path() const;
  // Back to an empty file, for a second writer after a first one failed.
  void reset();
  // Closes the file and moves it into its free name. Error: "Could not name the output file: {}".
  core::Expected<std::filesystem::path> publish();
  // For a program that must create its output itself: moves `produced` (beside the aside file)
  // into the free name instead, then removes the aside file, which kept the writer's mark until
  // then. Error: "Could not name the output file: {}".
  core::Expected<std::filesystem::path> publish_instead(const std::filesystem::path& produced);

 private:
  AsideOutput(core::PartFile part, std::filesystem::path source, std::optional<std::filesystem::path> folder,
              std::string suffix, std::string extension);
  core::PartFile m_part;
  std::filesystem::path m_source;
  std::optional<std::filesystem::path> m_folder;
  std::string m_suffix;
  std::string m_extension;
  bool m_published = false;
};

// Gives a file that an external program wrote under a name of its own the standard name: the
// source's stem with the produced file's extension ("pdf" when it has none). The move never
// replaces anything; a taken name moves on to the next number. A file that already bears its name
// stays. Errors: the folder text, or "Could not name the output file: {}".
core::Expected<std::filesystem::path> name_output_file(const std::filesystem::path& produced,
                                                       const std::filesystem::path& source,
                                                       const std::optional<std::filesystem::path>& folder);

// The name of the `number`th candidate: "stem.ext" for 1, then "stem 2.ext", "stem 3.ext", ...
// (`extension` with its dot, or empty).
std::string numbered_file_name(std::string_view stem, std::string_view extension, std::uint64_t number);

// rename() that never replaces: RENAME_NOREPLACE, or link and unlink where the file system lacks
// it. Gives 0 or the errno (EEXIST when `to` is taken).
int move_no_replace(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace core

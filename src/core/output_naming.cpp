/*
 * Derives names for results from their source and claims them on disk. The functions that need a
 * name go through candidates_for, which checks the paths, settles the folder and fixes the stem;
 * they then count up from 1 until a name can be had by looking, by exclusive creation or by a move
 * that refuses to replace. AsideOutput stores those same inputs, lets the writer fill a hidden
 * file in the output folder, and works the names out again when publishing. The state shared
 * between calls is the table of recent sweeps, guarded by its own mutex.
 */
#include "core/output_naming.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <map>
#include <mutex>

#include "core/file_io.hpp"
#include "core/folders.hpp"
#include "core/part_files.hpp"
#include "core/path_text.hpp"
#include "core/uuid.hpp"

namespace core {

namespace fs = std::filesystem;

namespace {

// The names one output may take, in order: "base.ext", "base 2.ext", "base 3.ext", ...
class Candidates {
 public:
  Candidates(fs::path folder, std::string base, std::string_view extension)
      : m_folder(std::move(folder)), m_base(std::move(base)), m_extension(extension) {}

  // The extension is held without its dot, which is added here: base "scan (cropped)", extension
  // "pdf" and number 2 give "scan (cropped) 2.pdf" inside the folder.
  fs::path at(std::uint64_t number) const { return m_folder / numbered_file_name(m_base, "." + m_extension, number); }

 private:
  fs::path m_folder;
  std::string m_base;
  std::string m_extension;
};

// Follows links, so a dangling link counts as free here, as does a path that stat cannot reach. A
// false answer is therefore only a hint: callers that claim the name still have to handle EEXIST
// from the creation or the move.
bool is_taken(const fs::path& candidate) {
  struct stat info {};
  return ::stat(candidate.c_str(), &info) == 0;
}

// Works out everything but the number. When a folder is given this also creates it, so even a
// caller that only wants to look at a name can leave a new directory behind.
core::Expected<Candidates> candidates_for(const fs::path& source, const std::optional<fs::path>& folder,
                                          std::string_view suffix, std::string_view extension) {
  // Every candidate would name a file cut short at the NUL, and the search for a free one would
  // never end.
  for (std::string_view text : {std::string_view(source.native()), std::string_view(suffix), extension}) {
    if (auto checked = refuse_nul_path(text); !checked) return std::unexpected(checked.error());
  }
  if (folder) {
    if (auto checked = refuse_nul_path(folder->native()); !checked) return std::unexpected(checked.error());
  }
  auto chosen = output_folder_for(source, folder);
  if (!chosen) return std::unexpected(chosen.error());
  std::string stem = stem_text(source).value_or("output");
  return Candidates(std::move(*chosen), stem + std::string(suffix), extension);
}

// Works on the text of the path, trailing slashes dropped first: "/a/b.pdf" and "/a/b.pdf/" give
// "/a", "/b.pdf" gives "/", and a bare "b.pdf" gives an empty path, which joined with a name
// leaves just that name. An empty source or the root gives ".".
fs::path parent_folder(const fs::path& source) {
  std::string text = source.native();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  if (text.empty() || text == "/") return ".";
  std::size_t slash = text.rfind('/');
  if (slash == std::string::npos) return fs::path();
  if (slash == 0) return "/";
  return text.substr(0, slash);
}

// Sweeps `folder` of dead writers' aside files, at most once a minute per folder: a batch that
// writes thousands of results into one folder reads it once, not once per result.
void sweep_aside_files(const fs::path& folder) {
  using Clock = std::chrono::steady_clock;
  constexpr auto kSweepEvery = std::chrono::minutes(1);
  static std::mutex mutex;
  static std::map<std::string, Clock::time_point> last_swept;
  auto now = Clock::now();
  {
    std::lock_guard lock(mutex);
    // try_emplace leaves an existing entry alone, so `at` holds the earlier sweep's time unless
    // `fresh` is set. With a sweep at second 0, a call at second 59 returns and one at second 60
    // sweeps again. The time is stored before the sweep begins, so that a second thread does not
    // start the same one.
    auto [at, fresh] = last_swept.try_emplace(folder.native(), now);
    if (!fresh && now - at->second < kSweepEvery) return;
    at->second = now;
    // Entries a minute old or more no longer hold back a sweep, so dropping them changes no
    // decision. The table can still pass 256 while that many folders are recent.
    if (last_swept.size() > 256)
      std::erase_if(last_swept, [&](const auto& entry) { return now - entry.second >= kSweepEvery; });
  }
  // Runs outside the lock, so that a slow folder does not hold up writers in others.
  sweep_dead_part_files(folder, is_aside_output_name);
}

}  // namespace

std::string numbered_file_name(std::string_view stem, std::string_view extension, std::uint64_t number) {
  // Only 1 yields the bare name; 0 would give "stem 0.ext", which is why the loops start at 1.
  if (number == 1) return fmt::format("{}{}", stem, extension);
  return fmt::format("{} {}{}", stem, number, extension);
}

int move_no_replace(const fs::path& from, const fs::path& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  // These codes mean that the kernel or the file system does not support the flag. Anything else,
  // EEXIST included, is the real answer and goes to the caller.
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return errno;
  // link() also fails with EEXIST when the target exists, so the fallback keeps the promise not to
  // replace.
  if (::link(from.c_str(), to.c_str()) != 0) return errno;
  if (::unlink(from.c_str()) != 0) {
    // Saved before the second unlink can overwrite errno. The new name is taken back so that a
    // failed move leaves the file under its old name.
    int code = errno;
    ::unlink(to.c_str());
    return code;
  }
  return 0;
}

core::Expected<fs::path> output_folder_for(const fs::path& source, const std::optional<fs::path>& folder) {
  if (auto checked = refuse_nul_path(source.native()); !checked) return std::unexpected(checked.error());
  if (!folder) return parent_folder(source);
  if (auto checked = refuse_nul_path(folder->native()); !checked) return std::unexpected(checked.error());
  std::error_code error;
  fs::create_directories(*folder, error);
  // The path may exist as something other than a directory; the check turns that into an error
  // here, before a name is built under it.
  if (!error && !fs::is_directory(*folder, error)) error = std::make_error_code(std::errc::not_a_directory);
  if (error) {
    return core::fail(fmt::format("Could not create {}. Choose another output folder in Settings. {}", folder->string(),
                                  core::os_error_text(error.value())));
  }
  return *folder;
}

core::Expected<fs::path> output_path_for(const fs::path& source, const std::optional<fs::path>& folder,
                                         std::string_view suffix, std::string_view extension) {
  auto names = candidates_for(source, folder, suffix, extension);
  if (!names) return std::unexpected(names.error());
  for (std::uint64_t number = 1;; ++number) {
    fs::path candidate = names->at(number);
    if (!is_taken(candidate)) return candidate;
  }
}

core::Expected<OutputFile> create_output_file(const fs::path& source, const std::optional<fs::path>& folder,
                                              std::string_view suffix, std::string_view extension) {
  auto names = candidates_for(source, folder, suffix, extension);
  if (!names) return std::unexpected(names.error());
  for (std::uint64_t number = 1;; ++number) {
    fs::path candidate = names->at(number);
    if (is_taken(candidate)) continue;
    auto created = core::create_exclusive(candidate, 0666);
    if (created) return OutputFile{std::move(candidate), std::move(*created)};
    // EEXIST means that another writer or a dangling link got in after the look, so the loop goes
    // on; other errors would recur with each number and end it.
    if (created.error() != EEXIST) return core::fail(write_error_message(candidate.string(), created.error()));
  }
}

core::Expected<fs::path> name_output_file(const fs::path& produced, const fs::path& source,
                                          const std::optional<fs::path>& folder) {
  if (auto checked = refuse_nul_path(produced.native()); !checked) return std::unexpected(checked.error());
  std::string extension = extension_text(produced).value_or("");
  if (extension.empty()) extension = "pdf";
  auto names = candidates_for(source, folder, "", extension);
  if (!names) return std::unexpected(names.error());
  fs::path from = produced.lexically_normal();
  for (std::uint64_t number = 1;; ++number) {
    fs::path candidate = names->at(number);
    // Must come before the move, which would find the file's own name taken and push it on:
    // "a.pdf" would become "a 2.pdf".
    if (candidate.lexically_normal() == from) return candidate;
    int code = move_no_replace(produced, candidate);
    if (code == 0) return candidate;
    if (code != EEXIST) return core::fail("Could not name the output file: " + core::os_error_text(code));
  }
}

core::Expected<AsideOutput> AsideOutput::create(const fs::path& source, const std::optional<fs::path>& folder,
                                                std::string_view suffix, std::string_view extension, Wording wording) {
  auto names = candidates_for(source, folder, suffix, extension);
  if (!names) return std::unexpected(names.error());
  fs::path chosen = names->at(1).parent_path();
  sweep_aside_files(chosen);
  // Hidden, and with the result's extension, for programs that choose the format by it.
  fs::path aside = chosen / fmt::format(".kelto-{}.part.{}", core::uuid_v4(), extension);
  auto created = core::PartFile::create(aside, 0666);
  if (!created) {
    std::string named = names->at(1).string();
    return core::fail(wording == Wording::plain
                          ? fmt::format("Could not write {}: {}", named, core::os_error_text(created.error()))
                          : write_error_message(named, created.error()));
  }
  return AsideOutput(std::move(*created), source, folder, std::string(suffix), std::string(extension));
}

AsideOutput::AsideOutput(core::PartFile part, fs::path source, std::optional<fs::path> folder, std::string suffix,
                         std::string extension)
    : m_part(std::move(part)),
      m_source(std::move(source)),
      m_folder(std::move(folder)),
      m_suffix(std::move(suffix)),
      m_extension(std::move(extension)) {}

// Leaves an empty part in `other`, whose destructor then sees an empty path and does not unlink
// the file that now belongs to this object.
AsideOutput::AsideOutput(AsideOutput&& other) noexcept
    : m_part(std::exchange(other.m_part, core::PartFile())),
      m_source(std::move(other.m_source)),
      m_folder(std::move(other.m_folder)),
      m_suffix(std::move(other.m_suffix)),
      m_extension(std::move(other.m_extension)),
      m_published(other.m_published) {}

AsideOutput::~AsideOutput() {
  if (!m_published && !m_part.path().empty()) {
    // Removed while still marked, so that no sweeper can take it for a dead writer's in between.
    ::unlink(m_part.path().c_str());
  }
  m_part.release();
}

// Falls back to the aside file's own path when no candidate can be worked out.
fs::path AsideOutput::intended_path() const {
  auto path = output_path_for(m_source, m_folder, m_suffix, m_extension);
  return path ? *path : m_part.path();
}

void AsideOutput::reset() {
  core::UniqueFd& file = m_part.file();
  // Truncating does not move the file offset; without the seek the next write would start at the
  // old position and leave a gap of zeros before it.
  if (file && ::ftruncate(file.get(), 0) == 0) ::lseek(file.get(), 0, SEEK_SET);
}

core::Expected<fs::path> AsideOutput::publish() {
  // Flushed first, also what a program wrote by name: after a crash the final name must not hold
  // a file whose data never landed.
  m_part.sync();
  m_part.file() = core::UniqueFd();
  // Worked out afresh, since names may have been taken or freed while the output was being
  // written.
  auto names = candidates_for(m_source, m_folder, m_suffix, m_extension);
  if (!names) return std::unexpected(names.error());
  for (std::uint64_t number = 1;; ++number) {
    fs::path candidate = names->at(number);
    if (is_taken(candidate)) continue;
    int code = move_no_replace(m_part.path(), candidate);
    if (code == 0) {
      // Set only after the move has succeeded, so after any error return the destructor still
      // removes the aside file.
      m_published = true;
      m_part.release();
      return candidate;
    }
    if (code != EEXIST) return core::fail("Could not name the output file: " + core::os_error_text(code));
  }
}

// m_published stays false on success too, which is what makes the destructor remove the unused
// aside file. On failure `produced` stays where it was, for the caller to deal with.
core::Expected<fs::path> AsideOutput::publish_instead(const fs::path& produced) {
  auto names = candidates_for(m_source, m_folder, m_suffix, m_extension);
  if (!names) return std::unexpected(names.error());
  for (std::uint64_t number = 1;; ++number) {
    fs::path candidate = names->at(number);
    if (is_taken(candidate)) continue;
    int code = move_no_replace(produced, candidate);
    if (code == 0) return candidate;  // the aside file goes with this object
    if (code != EEXIST) return core::fail("Could not name the output file: " + core::os_error_text(code));
  }
}

}  // namespace core

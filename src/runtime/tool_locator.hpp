#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/slot.hpp"

namespace runtime {

// Where a search looks, read afresh for every search.
struct ToolPlaces {
  std::string path;                            // a PATH value, searched first
  std::vector<std::filesystem::path> folders;  // the usual install folders, searched after PATH
};

// The folders where Linux installers and package managers put programs that may be missing from
// a desktop session's PATH, in search order. Those below the home folder only when it is known.
std::vector<std::filesystem::path> linux_tool_folders(const std::optional<std::filesystem::path>& home);

// The process's PATH, and `linux_tool_folders` of $HOME.
ToolPlaces process_tool_places();

// The file names a tool is looked for under, in order of preference. ImageMagick's "magick" is
// also found as Debian's "convert-im6.q16" and as "convert" (ImageMagick 6 has no "magick").
std::vector<std::string> tool_file_names(std::string_view name);

// True when `path`, a program called "convert", is ImageMagick's and not some other "convert".
bool is_imagemagick_convert(const std::filesystem::path& path);

// Turns a bare tool name ("ffmpeg", "pdftoppm", "magick", ...) into the path of an executable file.
// PATH is searched on every call; finds in the install folders are kept in a cache, which is
// returned without checking the file again until `clear_cache`. Safe to call from any thread;
// the cache lock is held only for a look-up, an insert or a clear, never during a search.
class ToolLocator {
 public:
  explicit ToolLocator(std::function<ToolPlaces()> places = process_tool_places) : m_places(std::move(places)) {}

  // None when there is no such program; never fails otherwise.
  std::optional<std::filesystem::path> find(std::string_view name);
  void clear_cache();

 private:
  std::optional<std::filesystem::path> search(std::string_view name, const ToolPlaces& places) const;

  std::function<ToolPlaces()> m_places;
  core::Slot<std::map<std::string, std::filesystem::path, std::less<>>> m_cache;
};

// The process-wide locator every area uses.
ToolLocator& process_tool_locator();
std::optional<std::filesystem::path> find_tool(std::string_view name);
void clear_tool_cache();

// The Pandoc PDF engines, in order of preference.
inline constexpr std::string_view kPdfEngines[] = {"xelatex", "lualatex",   "pdflatex",   "tectonic",
                                                   "typst",   "weasyprint", "wkhtmltopdf"};

// The path of the first PDF engine the locator finds, or none.
std::optional<std::filesystem::path> find_pdf_engine(ToolLocator& locator);
std::optional<std::filesystem::path> find_pdf_engine();

}  // namespace runtime

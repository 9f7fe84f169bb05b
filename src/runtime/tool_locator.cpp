/*
 * Turns a tool's name into the path of a program. A look-up tries the tool's file names on PATH,
 * then the cache, then the install folders, and stores only a find from those folders. A file
 * called "convert" must also prove to be ImageMagick's, which can mean running it. The places come
 * from a function given to the locator, and the free functions at the end that take no locator
 * share one, and so one cache.
 */
#include "runtime/tool_locator.hpp"

#include <chrono>

#include "core/folders.hpp"
#include "process/output_text.hpp"
#include "process/path_search.hpp"
#include "process/runner.hpp"

namespace runtime {

namespace fs = std::filesystem;

namespace {

constexpr std::chrono::seconds kConvertProbeTimeout{4};

// Another "convert" (GraphicsMagick's compatibility link, say) takes other options.
bool acceptable(std::string_view file_name, const fs::path& path) {
  return file_name != "convert" || is_imagemagick_convert(path);
}

}  // namespace

std::vector<fs::path> linux_tool_folders(const std::optional<fs::path>& home) {
  std::vector<fs::path> folders;
  auto below_home = [&](const char* sub) {
    if (home) folders.push_back(*home / sub);
  };
  below_home(".local/bin");
  below_home("bin");
  folders.emplace_back("/usr/local/bin");
  folders.emplace_back("/usr/bin");
  folders.emplace_back("/bin");
  folders.emplace_back("/snap/bin");
  below_home(".local/share/flatpak/exports/bin");
  folders.emplace_back("/var/lib/flatpak/exports/bin");
  below_home(".cargo/bin");
  folders.emplace_back("/home/linuxbrew/.linuxbrew/bin");
  return folders;
}

ToolPlaces process_tool_places() {
  auto home = core::home_dir();
  return ToolPlaces{std::string(process::current_path_list()),
                    linux_tool_folders(home ? std::optional<fs::path>(*home) : std::nullopt)};
}

std::vector<std::string> tool_file_names(std::string_view name) {
  if (name == "magick") return {"magick", "convert-im6.q16", "convert"};
  return {std::string(name)};
}

bool is_imagemagick_convert(const fs::path& path) {
  // Debian's alternatives link "convert" to "convert-im6.q16"; ImageMagick 7 links it to "magick".
  std::error_code error;
  fs::path target = fs::canonical(path, error);
  // A link is settled by its target's name without running anything: convert -> convert-im6.q16
  // passes. If the path cannot be resolved, the run below decides.
  if (!error) {
    std::string name = target.filename().string();
    if (name == "magick" || name.starts_with("convert-im")) return true;
  }
  // Anything else has to say so itself.
  auto run = process::run_command(path, {"-version"}, kConvertProbeTimeout);
  return run && process::lossy_utf8(run->stdout).starts_with("Version: ImageMagick");
}

std::optional<fs::path> ToolLocator::find(std::string_view name) {
  try {
    ToolPlaces places = m_places();
    // Names are the outer loop here, so "magick" in the last PATH folder beats "convert" in the
    // first. `search` does it the other way round, and there the earlier folder wins.
    for (const std::string& file : tool_file_names(name)) {
      auto found =
          process::find_on_path(file, places.path, [&](const fs::path& path) { return acceptable(file, path); });
      if (found) return found;
    }
    {
      // The inner block lets go of the lock before the slow search; a poisoned cache is passed
      // over and the look-up works without it.
      auto cache = m_cache.lock();
      if (!cache.poisoned()) {
        auto hit = cache->find(name);
        if (hit != cache->end()) return hit->second;
      }
    }
    auto found = search(name, places);
    // A miss is not stored, so a program installed later can be found by the next call.
    if (!found) return std::nullopt;
    auto cache = m_cache.lock();
    if (!cache.poisoned()) cache->insert_or_assign(std::string(name), *found);
    return found;
  } catch (...) {
    // Nothing here is worth failing a caller for; a missing tool is an answer it handles.
    return std::nullopt;
  }
}

std::optional<fs::path> ToolLocator::search(std::string_view name, const ToolPlaces& places) const {
  const std::vector<std::string> files = tool_file_names(name);
  for (const fs::path& folder : places.folders) {
    for (const std::string& file : files) {
      fs::path candidate = folder / file;
      // The file test comes first, so that `acceptable` never runs a "convert" that is not an
      // executable file.
      if (process::is_executable_file(candidate) && acceptable(file, candidate)) return candidate;
    }
  }
  return std::nullopt;
}

void ToolLocator::clear_cache() {
  auto cache = m_cache.lock();
  if (!cache.poisoned()) cache->clear();
}

ToolLocator& process_tool_locator() {
  static ToolLocator locator;
  return locator;
}

std::optional<fs::path> find_tool(std::string_view name) { return process_tool_locator().find(name); }

void clear_tool_cache() { process_tool_locator().clear_cache(); }

std::optional<fs::path> find_pdf_engine(ToolLocator& locator) {
  // Preference beats place: xelatex in an install folder is chosen over typst on PATH.
  for (std::string_view engine : kPdfEngines) {
    if (auto found = locator.find(engine)) return found;
  }
  return std::nullopt;
}

std::optional<fs::path> find_pdf_engine() { return find_pdf_engine(process_tool_locator()); }

}  // namespace runtime

/*
 * Builds the machine report: a fixed list of component rows plus platform, architecture, system
 * version and application version. The collector asks the locator for the external programs, turns
 * the answers into rows, and then hands the finished rows to probe_versions. That step runs the
 * programs in threads and puts the first non-blank line of their output into the rows by index, so
 * the list must not change while it works. Failed look-ups, runs and reads end as empty optionals
 * or default words, not as errors.
 */
#include "runtime/machine_info.hpp"

#include <sys/utsname.h>

#include <chrono>
#include <cstdint>
#include <thread>

#include "core/file_io.hpp"
#include "core/file_write.hpp"
#include "core/utf8_text.hpp"
#include "process/output_text.hpp"
#include "process/runner.hpp"
#include "runtime/install_components.hpp"

namespace runtime {

namespace fs = std::filesystem;

namespace {

constexpr std::chrono::seconds kProbeTimeout{4};
constexpr std::size_t kVersionCharacters = 180;
constexpr std::size_t kOsReleaseLimit = 64 * 1024;

// A line without the byte order marks before it and the white space around it.
std::string_view trim_line(std::string_view line) {
  constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
  while (line.starts_with(kByteOrderMark)) line.remove_prefix(kByteOrderMark.size());
  return core::trim_white_space(line);
}

std::optional<std::string> first_line_of(const std::string& text) {
  std::string_view rest = text;
  while (!rest.empty()) {
    // On a last line without a line break `end` is npos and substr takes all that is left. The
    // break below is then needed: npos + 1 wraps to 0, nothing would be removed, and the same
    // blank line would be read for ever.
    std::size_t end = rest.find('\n');
    std::string_view line = trim_line(rest.substr(0, end));
    if (!line.empty()) return std::string(core::first_characters(line, kVersionCharacters));
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  return std::nullopt;
}

// The value of one os-release assignment, with shell quoting undone.
std::string unquote(std::string_view value) {
  // Two characters are the least a quoted value can have; without that test a lone quote mark
  // would count as both its opening and its closing one.
  if (value.size() < 2 || (value.front() != '"' && value.front() != '\'') || value.back() != value.front()) {
    return std::string(value);
  }
  char quote = value.front();
  value = value.substr(1, value.size() - 2);
  if (quote == '\'') return std::string(value);
  std::string out;
  for (std::size_t i = 0; i < value.size(); ++i) {
    // Inside double quotes a backslash goes only before one of these four characters and stays
    // before others: a\$b\n becomes a$b\n. The bound on i + 1 keeps a backslash at the end as it
    // is.
    if (value[i] == '\\' && i + 1 < value.size() &&
        std::string_view("\"\\$`").find(value[i + 1]) != std::string_view::npos) {
      ++i;
    }
    out += value[i];
  }
  return out;
}

std::string read_os_version() {
  std::string release;
  for (const char* file : {"/etc/os-release", "/usr/lib/os-release"}) {
    auto text = core::read_file(file, kOsReleaseLimit);
    if (text) {
      release = std::move(*text);
      break;
    }
  }
  utsname names{};
  std::string kernel = ::uname(&names) == 0 ? names.release : "";
  return os_version_text(release, kernel);
}

std::string machine_architecture() {
  utsname names{};
  return ::uname(&names) == 0 ? names.machine : "unknown";
}

std::optional<std::string> path_text(const std::optional<fs::path>& path) {
  if (!path) return std::nullopt;
  return process::lossy_utf8(path->native());
}

// A row is installable when its id has a package, whether or not the program is present.
RuntimeComponent component_row(std::string id, std::string name, std::string category, std::string role,
                               std::string source, bool available, const std::optional<fs::path>& path) {
  std::optional<std::string> package;
  if (auto install = install_package_for(id)) package = std::string(install->package);
  const bool installable = package.has_value();
  // The values go by position, in the member order of RuntimeComponent. `available` and
  // `installable` are both bool, so swapping them would still compile. The version stays empty
  // until probe_versions fills it.
  return RuntimeComponent{std::move(id), std::move(name), std::move(category), std::move(role), std::move(source),
                          available,     installable,     std::nullopt,        path_text(path), std::move(package)};
}

RuntimeComponent bundled_row(std::string id, std::string name, std::string category, std::string role) {
  return component_row(std::move(id), std::move(name), std::move(category), std::move(role), "bundled", true,
                       std::nullopt);
}

// Rows 4 and 5 share their category, role and source; only their names are made at run time.
RuntimeComponent pandoc_pdf_row(std::string id, std::string name, bool available, const std::optional<fs::path>& path) {
  return component_row(std::move(id), std::move(name), "documents", "DOCX / RTF / ODT / TXT / MD / HTML -> PDF",
                       "external", available, path);
}

// The argument a row's program is asked for its version with; none for the built-in rows.
std::optional<std::string> version_argument(std::string_view id) {
  // Keyed by row id, so the ids must match those in collect_runtime_components; an external row
  // with an id not listed here shows no version. The first two ids both stand for pdftoppm.
  if (id == "pdf-to-word" || id == "pdf-render") return "-v";
  if (id == "document-pdf" || id == "pdf-engine" || id == "pandoc" || id == "image-backend") return "--version";
  if (id == "media") return "-version";
  return std::nullopt;
}

// Picks the rows to probe, starts a thread for each, then joins them and moves the results back. A
// thread writes only to its own Probe, which is read after the join, so no lock is needed.
void probe_versions(std::vector<RuntimeComponent>& rows) {
  struct Probe {
    std::size_t row;
    std::optional<std::string> version;
    std::thread thread;
  };
  std::vector<Probe> probes;
  probes.reserve(rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const RuntimeComponent& row = rows[i];
    auto argument = version_argument(row.id);
    std::error_code error;
    if (!row.available || row.source == "bundled" || !argument || !row.path ||
        !fs::is_regular_file(fs::path(*row.path), error)) {
      continue;
    }
    probes.push_back(Probe{i, std::nullopt, {}});
  }
  // Every probe starts before any is waited for, so the call lasts as long as the slowest one.
  for (Probe& probe : probes) {
    const RuntimeComponent& row = rows[probe.row];
    try {
      // `probe` can be held by reference because the vector no longer grows. The path and argument
      // are copied into the thread, and the argument exists because the first loop dropped rows
      // without one.
      probe.thread = std::thread([&probe, program = fs::path(*row.path), argument = *version_argument(row.id)] {
        try {
          // An exception that left the thread's function would end the whole process, so it
          // becomes a missing version.
          probe.version = probe_tool_version(program, {argument});
        } catch (...) {
          probe.version.reset();
        }
      });
    } catch (const std::system_error&) {
      // No thread to be had: that row simply shows no version.
    }
  }
  for (Probe& probe : probes) {
    // A probe whose thread did not start is not joinable, and join would throw on it.
    if (probe.thread.joinable()) probe.thread.join();
    rows[probe.row].version = std::move(probe.version);
  }
}

}  // namespace

// Standard error counts only when standard output holds no line with text; pdftoppm, for one,
// prints its version there.
std::optional<std::string> first_version_line(std::string_view stdout_bytes, std::string_view stderr_bytes) {
  if (auto line = first_line_of(process::lossy_utf8(stdout_bytes))) return line;
  return first_line_of(process::lossy_utf8(stderr_bytes));
}

std::optional<std::string> probe_tool_version(const fs::path& program, const std::vector<std::string>& arguments) {
  auto run = process::run_command(program, arguments, kProbeTimeout);
  if (!run) return std::nullopt;
  return first_version_line(run->stdout, run->stderr);
}

std::string os_version_text(std::string_view os_release, std::string_view kernel_release) {
  std::string name;
  while (!os_release.empty()) {
    std::size_t end = os_release.find('\n');
    std::string_view line = os_release.substr(0, end);
    // 12 is the length of PRETTY_NAME= with its equals sign. The loop goes on after a match, so
    // the last assignment wins, as in a shell.
    if (line.starts_with("PRETTY_NAME=")) name = unquote(line.substr(12));
    if (end == std::string_view::npos) break;
    os_release.remove_prefix(end + 1);
  }
  // os-release gives "Linux" as the default of PRETTY_NAME.
  if (name.empty()) name = "Linux";
  // Returning here avoids a space at the end: two empty inputs give "Linux", and an empty file
  // with kernel "6.1.0" gives "Linux 6.1.0".
  if (kernel_release.empty()) return name;
  return name + " " + std::string(kernel_release);
}

MachineInfo collect_runtime_components(ToolLocator& locator) {
  const auto pdftoppm = locator.find("pdftoppm");
  const auto pandoc = locator.find("pandoc");
  const auto magick = locator.find("magick");
  const auto ffmpeg = locator.find("ffmpeg");
  const auto engine = find_pdf_engine(locator);
  std::string engine_name = engine ? process::lossy_utf8(engine->stem().native()) : "";

  std::vector<RuntimeComponent> rows;
  rows.push_back(bundled_row("native-pdf", "Built-in PDF engine", "documents",
                             "PDF merge / split / rotate / compress / metadata"));
  rows.push_back(
      bundled_row("office-parser", "Built-in Office parser", "documents", "PPTX / XLSX / CSV / TSV -> Markdown"));
  rows.push_back(component_row("pdf-to-word", "Poppler PDF -> Word", "documents", "PDF pages -> image-preserving DOCX",
                               "external", pdftoppm.has_value(), pdftoppm));
  // Available only with both programs, yet the path falls back to the engine. With Pandoc missing
  // and /usr/bin/typst found, the row is unavailable, has that path and is not probed.
  rows.push_back(pandoc_pdf_row("document-pdf", engine_name.empty() ? "Pandoc PDF pipeline" : "Pandoc + " + engine_name,
                                pandoc && engine, pandoc ? pandoc : engine));
  rows.push_back(pandoc_pdf_row("pdf-engine", "Pandoc PDF engine: " + (engine_name.empty() ? "Typst" : engine_name),
                                engine.has_value(), engine));
  rows.push_back(component_row("pandoc", "Pandoc", "documents", "DOCX / RTF / TXT / MD / HTML conversion", "external",
                               pandoc.has_value(), pandoc));
  rows.push_back(
      bundled_row("native-image", "Built-in image engine", "graphics", "PNG / JPEG / WebP / TIFF / BMP / GIF"));
  rows.push_back(component_row("pdf-render", "Poppler pdftoppm", "graphics", "PDF pages -> PNG / JPG / TIFF",
                               "external", pdftoppm.has_value(), pdftoppm));
  rows.push_back(component_row("image-backend", "ImageMagick", "graphics", "HEIC / HEIF / AVIF and system image export",
                               "external", magick.has_value(), magick));
  rows.push_back(component_row("media", "FFmpeg", "video", "Video / audio conversion, compression and frames",
                               "external", ffmpeg.has_value(), ffmpeg));
  rows.push_back(bundled_row("ocr", "Tesseract.js WASM", "ocr", "English + Simplified Chinese on-device OCR"));
  rows.push_back(bundled_row("screen-capture", "X11 screen capture", "capture", "Area / full-screen capture"));
  probe_versions(rows);

  return MachineInfo{"Linux", machine_architecture(), read_os_version(), KELTO_APP_VERSION, std::move(rows)};
}

MachineInfo collect_runtime_components() { return collect_runtime_components(process_tool_locator()); }

}  // namespace runtime

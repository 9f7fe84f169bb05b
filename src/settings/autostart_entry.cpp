/*
 * Keeps the login entry as a desktop file in the user's configuration folder. The object holds no
 * on/off state: `registered` reads and judges the file each time, and `set` removes it or writes
 * it anew. For writing, the program's path is quoted, put into the entry text and then stored in
 * one replacement, so a path that cannot be quoted fails before an existing entry is touched.
 */
#include "settings/autostart_entry.hpp"

#include <fmt/format.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "core/file_io.hpp"
#include "core/file_write.hpp"
#include "core/folders.hpp"
#include "core/utf8_text.hpp"

namespace settings {
namespace {

constexpr std::size_t kMaxEntryBytes = 64 << 10;

core::Expected<std::filesystem::path> running_program() {
  std::error_code error;
  auto program = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error || program.empty()) return core::fail("Could not locate Kelto.");
  return program;
}

std::string_view trim_line(std::string_view line) {
  while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
  while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
  return line;
}

// An entry counts when its [Desktop Entry] group has an Exec line and is not marked hidden (the
// autostart convention for a removed entry).
bool entry_is_live(std::string_view text) {
  bool in_group = false;
  bool has_exec = false;
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    std::string_view line = trim_line(text.substr(0, end));
    // `text` moves on before the line is judged, so a `continue` below cannot stall the loop.
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (line.starts_with('[')) {
      // Another group's header switches this off, so an Exec line under [Desktop Action New] does
      // not count.
      in_group = line == "[Desktop Entry]";
      continue;
    }
    if (!in_group) continue;
    std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) continue;
    std::string_view key = trim_line(line.substr(0, equals));
    std::string_view value = trim_line(line.substr(equals + 1));
    if (key == "Hidden" && value == "true") return false;
    if (key == "Exec" && !value.empty()) has_exec = true;
  }
  return has_exec;
}

}  // namespace

// Without a program, `set` looks up the running one each time it writes.
AutostartEntry::AutostartEntry(std::optional<std::filesystem::path> program) : m_program(std::move(program)) {}

core::Expected<std::filesystem::path> autostart_entry_path() {
  auto config = core::xdg_config_home();
  if (!config) return config;
  return *config / "autostart" / "Kelto.desktop";
}

core::Expected<std::string> quote_exec_argument(std::string_view argument) {
  if (!core::is_valid_utf8(argument)) return core::fail("the path is not valid UTF-8");
  std::string quoted = "\"";
  for (char c : argument) {
    // As signed char, the bytes of non-ASCII letters would be negative and pass for control
    // characters.
    auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) return core::fail("the path holds a control character");
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
    quoted += c;
    // A single % starts a field code in an Exec line, so a literal one is doubled.
    if (c == '%') quoted += '%';
  }
  quoted += '"';
  std::string escaped;
  // The second layer: entry values have backslash escapes of their own, undone before the quoting
  // is. For a$b the first loop gives "a\$b" and this one "a\\$b"; one backslash in the path ends
  // up as four.
  for (char c : quoted) {
    escaped += c;
    if (c == '\\') escaped += '\\';
  }
  return escaped;
}

// The Exec and Icon lines have the forms of the application menu's entry that the installer
// writes (scripts/make-installer).
core::Expected<std::string> desktop_entry_text(const std::filesystem::path& program) {
  auto exec = quote_exec_argument(program.string());
  if (!exec) return exec;
  return fmt::format(
      "[Desktop Entry]\n"
      "Type=Application\n"
      "Name=Kelto\n"
      "Exec={}\n"
      "Icon=kelto\n"
      "Terminal=false\n",
      *exec);
}

bool AutostartEntry::registered() const {
  auto path = autostart_entry_path();
  // Any failure reads as not registered. The Exec path is not compared with the running program.
  if (!path) return false;
  auto text = core::read_file(*path, kMaxEntryBytes);
  return text && entry_is_live(*text);
}

core::Expected<void> AutostartEntry::set(bool enabled) {
  auto path = autostart_entry_path();
  if (!path) return std::unexpected(path.error());
  if (!enabled) {
    // ENOENT means the entry is already gone, so switching off twice succeeds.
    if (::unlink(path->c_str()) != 0 && errno != ENOENT) {
      return core::os_error(fmt::format("Could not remove the autostart entry {}: ", path->string()), errno);
    }
    return {};
  }
  std::error_code error;
  std::filesystem::create_directories(path->parent_path(), error);
  if (error) {
    return core::fail(fmt::format("Could not create the autostart folder {}: {}", path->parent_path().string(),
                                  core::os_error_text(error.value())));
  }
  // Both branches must have one type, hence the explicit Expected around the given program.
  auto program = m_program ? core::Expected<std::filesystem::path>(*m_program) : running_program();
  if (!program) return std::unexpected(program.error());
  auto text = desktop_entry_text(*program);
  if (!text) {
    return core::fail(fmt::format("Could not create the autostart entry {}: {}", path->string(), text.error().message));
  }
  if (auto written = core::replace_file_atomically(*path, *text); !written) {
    return core::fail(
        fmt::format("Could not create the autostart entry {}: {}", path->string(), written.error().message));
  }
  return {};
}

}  // namespace settings

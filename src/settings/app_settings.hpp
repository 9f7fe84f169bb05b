#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.hpp"
#include "core/json.hpp"

namespace settings {

// Where file-action results go: beside their source, or into the custom files folder.
enum class FileOutputMode { alongside, custom };

std::string_view to_string(FileOutputMode mode);

// Reads "alongside" or "custom", exactly; any other text is
// "unknown variant `{}`, expected `alongside` or `custom`".
core::Expected<FileOutputMode> decode_file_output_mode(const core::Json& value);

// A file kind and a radial mode joined by "/" to the wedge ids in the user's order. The back end
// only carries it from the file to the page.
using WedgeOrders = std::map<std::string, std::vector<std::string>>;

// The stored settings of settings.json. The member order is the key order of the file; the keys
// and the defaults are declared once, here and in the field table of app_settings.cpp.
struct AppSettings {
  FileOutputMode file_output_mode = FileOutputMode::alongside;
  std::optional<std::string> file_output_dir;
  std::optional<std::string> screenshot_dir;
  std::optional<std::string> recording_dir;
  bool auto_reveal = true;
  bool drag_enabled = true;
  bool share_enabled = true;
  bool autostart = false;
  std::string language;
  bool update_check_enabled = true;
  std::int64_t last_update_check_day = 0;
  WedgeOrders wedge_orders;
  bool setup_reviewed = false;

  friend bool operator==(const AppSettings&, const AppSettings&) = default;
};

// Reads the text of settings.json: one object (or an array of at most 13 values in key order);
// unknown keys are skipped, missing ones take their defaults; a bad value, a repeated key, a
// byte-order mark or trailing text fail the whole text.
core::Expected<AppSettings> parse_settings(std::string_view text);

// The file form: all 13 keys in order, two-space indent, no final line break.
std::string settings_text(const AppSettings& settings);

}  // namespace settings

#pragma once

#include <filesystem>
#include <memory>

#include "core/error.hpp"

namespace platform {

// What the file actions need of the desktop session: the default handler of a file's type and the
// file manager. Both take absolute paths of items that exist; the error is the desktop's reason.
class Desktop {
 public:
  virtual ~Desktop() = default;

  // Opens the item with the application the desktop associates with its type. The item itself is
  // never started as a program.
  virtual core::Expected<void> open_with_default_handler(const std::filesystem::path& item) = 0;

  // Asks the file manager to show the item selected in its folder.
  virtual core::Expected<void> show_in_file_manager(const std::filesystem::path& item) = 0;
};

// The desktop of the session through GIO: default handlers from the shared MIME database and the
// desktop files, the file manager through org.freedesktop.FileManager1 on the session bus.
std::shared_ptr<Desktop> make_gio_desktop();

}  // namespace platform

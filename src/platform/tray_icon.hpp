#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/error.hpp"

namespace platform {

// One row of a tray menu: an item with its id, label and the accelerator text shown beside the
// label (the shortcut itself is registered elsewhere), or a separator.
struct TrayMenuEntry {
  std::string id;
  std::string label;
  std::string accelerator;
  bool separator = false;

  friend bool operator==(const TrayMenuEntry&, const TrayMenuEntry&) = default;
};

using TrayMenu = std::vector<TrayMenuEntry>;

// The program's icon in the notification area. Call it on the main thread.
class TrayIcon {
 public:
  virtual ~TrayIcon() = default;
  virtual core::Expected<void> set_menu(const TrayMenu& menu) = 0;
};

struct TraySpec {
  std::string id;
  std::string tooltip;
  // The icon as a PNG file's bytes.
  std::vector<std::uint8_t> png;
  TrayMenu menu;
  // Called on the main thread with the id of the clicked item.
  std::function<void(const std::string& id)> on_item;
};

// A StatusNotifierItem through libayatana-appindicator, which shows as an XEmbed tray icon where
// the desktop has no StatusNotifier host. On the main thread; the icon lives as long as the object.
core::Expected<std::unique_ptr<TrayIcon>> create_appindicator_tray(TraySpec spec);

}  // namespace platform

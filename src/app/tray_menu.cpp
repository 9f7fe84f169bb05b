/*
 * Builds the tray menu, renews it on the existing icon and turns clicks into actions. The ids
 * given to the items in build_tray_menu are the strings handle_tray_menu_event compares, so both
 * must change together. The mutex in TrayState guards the icon, which may be looked at from any
 * thread but gets its new menu on the main one.
 */
#include "app/tray_menu.hpp"

#include <future>

#include "app/window_rules.hpp"
#include "core/shell.hpp"
#include "settings/ui_language.hpp"

namespace app {

namespace {

// kEnglish and kChinese fill these fields by position, so a new field needs its text at the same
// place in both.
struct Labels {
  const char* open;
  const char* capture;
  const char* fullscreen;
  const char* record;
  const char* ocr;
  const char* update_prefix;
  const char* quit;
};

constexpr Labels kEnglish{"Open Kelto", "Capture area",      "Capture full screen", "Record area",
                          "OCR",        "Update available ", "Quit Kelto"};
constexpr Labels kChinese{"打开 Kelto", "区域截图", "全屏截图", "区域录屏", "文字识别", "发现新版本 ", "退出 Kelto"};

const Labels& labels_for(std::string_view language) { return language == "zh" ? kChinese : kEnglish; }

platform::TrayMenuEntry item(std::string id, std::string label, std::string accelerator = {}) {
  return platform::TrayMenuEntry{std::move(id), std::move(label), std::move(accelerator), false};
}

}  // namespace

// The version is appended directly, which is why the prefix ends in a space: "ready" with version
// "1.2.0" gives "Update available 1.2.0" in English.
std::optional<std::string> update_menu_label(std::string_view language, const std::optional<UpdateOffer>& offer) {
  if (!offer || (offer->state != "ready" && offer->state != "available")) return std::nullopt;
  return labels_for(language).update_prefix + offer->available_version;
}

platform::TrayMenu build_tray_menu(std::string_view language, const std::optional<UpdateOffer>& offer) {
  const Labels& labels = labels_for(language);
  platform::TrayMenu menu{
      item("open", labels.open),
      item("capture", labels.capture, "Alt+Shift+2"),
      item("fullscreen", labels.fullscreen, "Alt+Shift+4"),
      item("record", labels.record, "Alt+Shift+3"),
      item("ocr", labels.ocr),
  };
  if (auto update = update_menu_label(language, offer)) menu.push_back(item("update", *update));
  menu.push_back(platform::TrayMenuEntry{.separator = true});
  menu.push_back(item("quit", labels.quit, "Ctrl+Q"));
  return menu;
}

core::Expected<void> refresh_tray_menu(core::Shell& shell, TrayState& tray) {
  {
    // Only a test: the lock is dropped before the menu is built and before the wait below, because
    // the task on the main thread takes the same mutex.
    std::lock_guard lock(tray.mutex);
    if (!tray.icon) return {};
  }
  std::optional<UpdateOffer> offer = tray.update_offer ? tray.update_offer() : std::nullopt;
  platform::TrayMenu menu = build_tray_menu(settings::ui_language(), offer);

  // The icon's widgets belong to the main thread; the caller waits for the change there.
  auto done = std::make_shared<std::promise<core::Expected<void>>>();
  auto result = done->get_future();
  // The icon is tested again inside the task because the lock was released in between.
  shell.run_on_main([&tray, done, menu = std::move(menu)] {
    std::lock_guard lock(tray.mutex);
    done->set_value(tray.icon ? tray.icon->set_menu(menu) : core::Expected<void>{});
  });
  core::Expected<void> changed;
  try {
    changed = result.get();
  } catch (const std::future_error&) {
    changed = core::fail("the event loop has ended");
  }
  if (!changed) return core::fail("Could not update the tray menu: " + changed.error().message);
  return {};
}

// Takes the id of the clicked item. The ocr and update items show the home window first and then
// send the pages an event, whose failure is ignored. An action left unset does nothing.
void handle_tray_menu_event(commands::AppHandle& app, const TrayActions& actions, std::string_view id) {
  auto run = [](const std::function<void()>& action) {
    if (action) action();
  };
  if (id == "open") {
    show_main_window(app);
  } else if (id == "capture") {
    run(actions.triggers.capture_area);
  } else if (id == "fullscreen") {
    run(actions.triggers.capture_full_screen);
  } else if (id == "record") {
    run(actions.triggers.toggle_recording);
  } else if (id == "ocr") {
    show_main_window(app);
    (void)core::emit(app.shell(), "app://open-ocr", nullptr);
  } else if (id == "update") {
    show_main_window(app);
    (void)core::emit(app.shell(), "app://open-updates", nullptr);
  } else if (id == "quit") {
    run(actions.quit);
  }
}

}  // namespace app

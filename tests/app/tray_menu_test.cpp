/*
 * Follows the tray menu from its rows to their effects: building it for a language and an update
 * offer, putting it on an icon, and turning a chosen row's id into an action. The rows are
 * flattened to text, so id, label, accelerator and position are compared together. Refreshing
 * takes the language from the process-wide setting and the offer from a callback in the tray
 * state, while building gets both as arguments.
 */
#include "app/tray_menu.hpp"

#include <gtest/gtest.h>

#include "core/fake_shell.hpp"
#include "settings/ui_language.hpp"

namespace app {
namespace {

// Turns each entry into id|label|accelerator, with an empty last part where there is no
// accelerator, and a separator into three dashes.
std::vector<std::string> rows(const platform::TrayMenu& menu) {
  std::vector<std::string> out;
  for (const auto& entry : menu) {
    out.push_back(entry.separator ? "---" : entry.id + "|" + entry.label + "|" + entry.accelerator);
  }
  return out;
}

TEST(TrayMenu, EnglishForAnyLanguageButExactlyZh) {
  std::vector<std::string> english{
      "open|Open Kelto|",
      "capture|Capture area|Alt+Shift+2",
      "fullscreen|Capture full screen|Alt+Shift+4",
      "record|Record area|Alt+Shift+3",
      "ocr|OCR|",
      "---",
      "quit|Quit Kelto|Ctrl+Q",
  };
  // The comparison with zh is exact, with no trimming or lowering. A stored " ZH " still works in
  // the program because set-up brings it to zh first.
  for (const char* language : {"en", "ZH", " zh", "fr", ""}) {
    EXPECT_EQ(rows(build_tray_menu(language, std::nullopt)), english) << language;
  }
  EXPECT_EQ(rows(build_tray_menu("zh", std::nullopt)), (std::vector<std::string>{
                                                           "open|打开 Kelto|",
                                                           "capture|区域截图|Alt+Shift+2",
                                                           "fullscreen|全屏截图|Alt+Shift+4",
                                                           "record|区域录屏|Alt+Shift+3",
                                                           "ocr|文字识别|",
                                                           "---",
                                                           "quit|退出 Kelto|Ctrl+Q",
                                                       }));
}

TEST(TrayMenu, TheUpdateItemStandsAfterOcrOnlyWhileAnUpdateIsAvailableOrReady) {
  for (const char* state : {"available", "ready"}) {
    auto english = build_tray_menu("en", UpdateOffer{state, "0.2.0"});
    // Seven rows become eight. The item takes index 5, right after ocr at index 4, and pushes the
    // separator to index 6.
    ASSERT_EQ(english.size(), 8u);
    EXPECT_EQ(rows(english)[5], "update|Update available 0.2.0|");
    EXPECT_TRUE(english[6].separator);
    EXPECT_EQ(rows(build_tray_menu("zh", UpdateOffer{state, "0.2.0"}))[5], "update|发现新版本 0.2.0|");
  }
  // States are compared by case as well, so "Available" adds no item.
  for (const char* state : {"current", "error", "unavailable", "Available"}) {
    EXPECT_EQ(build_tray_menu("en", UpdateOffer{state, "0.2.0"}).size(), 7u) << state;
  }
  EXPECT_EQ(update_menu_label("en", std::nullopt), std::nullopt);
}

// Having no icon is not an error: the refresh returns success, so callers need not check for a
// tray first.
TEST(TrayMenu, RefreshWithoutAnIconSucceedsAndChangesNothing) {
  core::FakeShell shell{{}, {}};
  TrayState tray;
  EXPECT_TRUE(refresh_tray_menu(shell, tray));
  EXPECT_EQ(tray.icon, nullptr);
}

// Keeps the menus it is given. A set failure is returned before the menu is stored, so a refused
// menu does not count as shown.
class RecordingTray : public platform::TrayIcon {
 public:
  core::Expected<void> set_menu(const platform::TrayMenu& menu) override {
    if (failure) return core::fail(*failure);
    menus.push_back(menu);
    return {};
  }
  std::vector<platform::TrayMenu> menus;
  std::optional<std::string> failure;
};

TEST(TrayMenu, RefreshPutsTheMenuOfTheCurrentLanguageWithItsUpdateItemOnTheIcon) {
  core::FakeShell shell{{}, {}};
  TrayState tray;
  auto icon = std::make_unique<RecordingTray>();
  // Taken before the move below. Moving the unique_ptr hands over ownership but leaves the object
  // where it is, so the reference holds as long as the tray keeps this icon.
  RecordingTray& recorded = *icon;
  tray.icon = std::move(icon);
  tray.update_offer = [] { return UpdateOffer{"available", "0.1.17"}; };
  settings::set_ui_language("zh");
  ASSERT_TRUE(refresh_tray_menu(shell, tray));
  ASSERT_EQ(recorded.menus.size(), 1u);
  EXPECT_EQ(rows(recorded.menus[0])[0], "open|打开 Kelto|");
  EXPECT_EQ(rows(recorded.menus[0])[5], "update|发现新版本 0.1.17|");

  recorded.failure = "no menu today";
  auto failed = refresh_tray_menu(shell, tray);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().message, "Could not update the tray menu: no menu today");
  // Puts the process-wide language back, so that later tests do not run in Chinese.
  settings::set_ui_language("en");
}

TEST(TrayMenuEvent, EachItemDoesItsOwnAction) {
  core::FakeShell shell{{{"main", false}}, {}};
  core::TaskRuntime runtime(1);
  commands::AppHandle app(shell, runtime);
  std::vector<std::string> done;
  TrayActions actions{
      .triggers = {.capture_area = [&] { done.push_back("area"); },
                   .toggle_recording = [&] { done.push_back("recording"); },
                   .capture_full_screen = [&] { done.push_back("full screen"); }},
      .quit = [&] { done.push_back("quit"); },
  };
  // An id without an item, here "nothing", is ignored. The other four run their own callback and
  // leave the home window hidden.
  for (const char* id : {"capture", "fullscreen", "record", "quit", "nothing"}) {
    handle_tray_menu_event(app, actions, id);
  }
  EXPECT_EQ(done, (std::vector<std::string>{"area", "full screen", "recording", "quit"}));
  EXPECT_FALSE(shell.is_visible("main"));

  // ocr and update have no callback: the home window is brought up and its page is told by an
  // event what to open.
  handle_tray_menu_event(app, actions, "ocr");
  EXPECT_TRUE(shell.is_visible("main"));
  handle_tray_menu_event(app, actions, "update");
  std::vector<std::string> events;
  for (const auto& event : shell.events()) events.push_back(event.name + " " + event.payload);
  EXPECT_EQ(events, (std::vector<std::string>{"app://open-ocr null", "app://open-updates null"}));
}

}  // namespace
}  // namespace app

/*
 * Checks the order in which an X11 grab refuses work. Both tests point DISPLAY at :65000, where no
 * server is expected: an area with no extent must fail with the size error even so, while a usable
 * area gets as far as the display and fails there.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "platform/screen_grab.hpp"

namespace {

// Points DISPLAY elsewhere for the length of a test.
class DisplayVariable {
 public:
  explicit DisplayVariable(const char* value) {
    // The value is copied before setenv, which may invalidate the pointer from getenv. An unset
    // DISPLAY leaves m_old empty, so the destructor unsets it again.
    if (const char* old = std::getenv("DISPLAY")) m_old = old;
    ::setenv("DISPLAY", value, 1);
  }
  ~DisplayVariable() {
    if (m_old) {
      ::setenv("DISPLAY", m_old->c_str(), 1);
    } else {
      ::unsetenv("DISPLAY");
    }
  }

 private:
  std::optional<std::string> m_old;
};

TEST(X11ScreenGrab, AnEmptyAreaIsRefusedBeforeTheDisplayIsAsked) {
  DisplayVariable nowhere(":65000");
  auto grab = platform::make_x11_screen_grab();
  for (platform::ScreenArea area : {platform::ScreenArea{0, 0, 0, 1080}, platform::ScreenArea{0, 0, 1920, -1}}) {
    auto pixels = grab->grab(area);
    ASSERT_FALSE(pixels);
    EXPECT_EQ(pixels.error().message, "errWinScreenSize");
  }
}

TEST(X11ScreenGrab, WithoutADisplayThereIsNothingToCopy) {
  DisplayVariable nowhere(":65000");
  auto pixels = platform::make_x11_screen_grab()->grab({0, 0, 10, 10});
  ASSERT_FALSE(pixels);
  EXPECT_EQ(pixels.error().message, "errWinDesktopDC");
}

}  // namespace

/*
 * Checks how the interface language is picked from text, from the locale variables and from an
 * explicit setting. The outcome is en or zh, and a system locale of another language gives en.
 */
#include "settings/ui_language.hpp"

#include <gtest/gtest.h>

#include "support/test_home.hpp"

namespace settings {
namespace {

TEST(ParseLanguage, TrimsAndLowerCasesOnlyTwoCodes) {
  struct Row {
    std::optional<std::string_view> text;
    std::optional<std::string> code;
  };
  // Only the bare codes count once blanks and case are removed: zh-CN and english are refused, not
  // shortened.
  for (Row row : {Row{"  ZH ", "zh"}, Row{"En", "en"}, Row{"\u3000en\n", "en"}, Row{"zh-CN", std::nullopt},
                  Row{"cn", std::nullopt}, Row{"english", std::nullopt}, Row{"", std::nullopt}, Row{"fr", std::nullopt},
                  Row{std::nullopt, std::nullopt}}) {
    EXPECT_EQ(parse_language(row.text), row.code) << row.text.value_or("(none)");
  }
}

TEST(SystemUiLanguage, TakesTheFirstLocaleVariableThatIsSet) {
  test::TestHome home;
  EXPECT_EQ(system_ui_language(), "en");
  ::setenv("LANGUAGE", "zh_CN:en", 1);
  EXPECT_EQ(system_ui_language(), "zh");
  ::setenv("LANG", "de_DE.UTF-8", 1);
  // LANG ranks above LANGUAGE, and an unsupported language there gives en without going on to
  // zh_CN.
  EXPECT_EQ(system_ui_language(), "en");
  ::setenv("LC_MESSAGES", "zh_TW.UTF-8", 1);
  EXPECT_EQ(system_ui_language(), "zh");
  ::setenv("LC_ALL", "C", 1);
  EXPECT_EQ(system_ui_language(), "en");
  ::setenv("LC_ALL", "", 1);
  // An empty LC_ALL counts as unset, so LC_MESSAGES decides again.
  EXPECT_EQ(system_ui_language(), "zh");
}

TEST(UiLanguage, FollowsTheSystemUntilSet) {
  test::TestHome home;
  ::setenv("LANG", "zh_CN.UTF-8", 1);
  EXPECT_EQ(ui_language(), "zh");
  set_ui_language("en");
  EXPECT_EQ(ui_language(), "en");
}

}  // namespace
}  // namespace settings

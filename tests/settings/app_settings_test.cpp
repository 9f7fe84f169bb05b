/*
 * Fixes the text format of the settings: what settings_text writes, what parse_settings accepts
 * and what makes it refuse the whole text. Writing is compared with an exact default text, and a
 * changed value is sent through both functions to show that nothing is lost. Parsing is lenient
 * about missing and unknown keys but strict about types, repeated known keys and anything after
 * the value.
 */
#include "settings/app_settings.hpp"

#include <gtest/gtest.h>

namespace settings {
namespace {

// Serves as expected output and as parser input, so spacing and key order both count. The array
// form of the settings uses this same order.
constexpr const char* kDefaultText = R"({
  "fileOutputMode": "alongside",
  "fileOutputDir": null,
  "screenshotDir": null,
  "recordingDir": null,
  "autoReveal": true,
  "dragEnabled": true,
  "shareEnabled": true,
  "autostart": false,
  "language": "",
  "updateCheckEnabled": true,
  "lastUpdateCheckDay": 0,
  "wedgeOrders": {},
  "setupReviewed": false
})";

TEST(SettingsText, WritesAllKeysInOrderWithoutFinalLineBreak) { EXPECT_EQ(settings_text(AppSettings{}), kDefaultText); }

TEST(SettingsText, LaysOutNestedValuesAndEscapesOnlyWhatJsonRequires) {
  AppSettings changed;
  changed.file_output_mode = FileOutputMode::custom;
  changed.file_output_dir = "/home/u/Ausgabe \"neu\"\\\x1f/图片";
  // One filled and one empty list, because an empty one is written as [] on a single line.
  changed.wedge_orders = {{"image/formats", {"png", "jpg"}}, {"pdf/tools", {}}};
  // A negative day is kept as it is, not clamped to zero.
  changed.last_update_check_day = -3;
  std::string text = settings_text(changed);
  EXPECT_NE(text.find(R"("fileOutputDir": "/home/u/Ausgabe \"neu\"\\\u001f/图片",)"), std::string::npos) << text;
  EXPECT_NE(text.find("  \"wedgeOrders\": {\n    \"image/formats\": [\n      \"png\",\n      \"jpg\"\n    ],\n"
                      "    \"pdf/tools\": []\n  },\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("\"lastUpdateCheckDay\": -3,"), std::string::npos);
  // Reading the text back must give an equal value, which also covers the fields not searched for
  // above.
  auto back = parse_settings(text);
  ASSERT_TRUE(back.has_value()) << back.error().message;
  EXPECT_EQ(*back, changed);
}

TEST(ParseSettings, MissingKeysTakeTheirDefaults) {
  // JSON white space is allowed on both sides of the value; a byte order mark is not, as the bad
  // rows below show.
  auto only_autostart = parse_settings(" \r\n\t{\"autostart\": true}\n ");
  ASSERT_TRUE(only_autostart.has_value());
  AppSettings expected;
  expected.autostart = true;
  EXPECT_EQ(*only_autostart, expected);
  EXPECT_EQ(parse_settings("{}").value(), AppSettings{});
  EXPECT_EQ(parse_settings(kDefaultText).value(), AppSettings{});
}

TEST(ParseSettings, IgnoresUnknownKeysAndKeysInAnotherCase) {
  // "AutoReveal" differs in case and so counts as unknown, which leaves auto_reveal at its default
  // of true. Repeated keys are tolerated inside and among unknown entries, whereas a repeated
  // known key is an error.
  auto parsed = parse_settings(R"({"AutoReveal": false, "other": {"a": [1, {"b": null}], "a": 2}, "other": 1,
                                   "language": "zh"})");
  ASSERT_TRUE(parsed.has_value()) << parsed.error().message;
  EXPECT_TRUE(parsed->auto_reveal);
  EXPECT_EQ(parsed->language, "zh");
}

TEST(ParseSettings, ARepeatedWedgeOrderKeepsItsLaterValue) {
  // The later list replaces the earlier one and is not merged with it, so "png" is gone.
  auto parsed = parse_settings(R"({"wedgeOrders": {"image/formats": ["png"], "image/formats": ["jpg", "webp"]}})");
  ASSERT_TRUE(parsed.has_value());
  EXPECT_EQ(parsed->wedge_orders, (WedgeOrders{{"image/formats", {"jpg", "webp"}}}));
}

TEST(ParseSettings, AcceptsTheArrayFormInKeyOrder) {
  // Five values fill the first five keys; the remaining ones, such as drag_enabled, keep their
  // defaults.
  auto parsed = parse_settings(R"(["custom", "/out", null, "/rec", false])");
  ASSERT_TRUE(parsed.has_value()) << parsed.error().message;
  EXPECT_EQ(parsed->file_output_mode, FileOutputMode::custom);
  EXPECT_EQ(parsed->file_output_dir, "/out");
  EXPECT_EQ(parsed->screenshot_dir, std::nullopt);
  EXPECT_EQ(parsed->recording_dir, "/rec");
  EXPECT_FALSE(parsed->auto_reveal);
  EXPECT_TRUE(parsed->drag_enabled);
  // There are 13 keys and this array has 14 values, so the extra one makes it fail.
  EXPECT_FALSE(parse_settings("[\"alongside\",null,null,null,true,true,true,false,\"\",true,0,{},false,1]"));
}

// One bad value rejects everything: no partly filled settings come back.
class BadSettingsText : public testing::TestWithParam<const char*> {};

TEST_P(BadSettingsText, FailsAsAWhole) { EXPECT_FALSE(parse_settings(GetParam()).has_value()) << GetParam(); }

// 9223372036854775808 is one more than a signed 64-bit integer can hold, and 1e3 is refused
// although it is a whole number. Null is allowed only for the optional folders, so it fails for
// the language, the mode and the wedge orders. A repeated "autostart" fails even when both values
// agree. The byte \xC3 starts a two-byte character that the closing quote cuts short.
INSTANTIATE_TEST_SUITE_P(Rows, BadSettingsText,
                         testing::Values("", "   ", "\xEF\xBB\xBF{}", "{} x", "{}{}", "null", "\"alongside\"",
                                         "{\"autoReveal\": \"true\"}", "{\"autoReveal\": null}", "{\"language\": null}",
                                         "{\"language\": 2}", "{\"lastUpdateCheckDay\": 1.5}",
                                         "{\"lastUpdateCheckDay\": 1e3}",
                                         "{\"lastUpdateCheckDay\": 9223372036854775808}",
                                         "{\"fileOutputMode\": \"Custom\"}", "{\"fileOutputMode\": null}",
                                         "{\"fileOutputDir\": 3}", "{\"wedgeOrders\": []}",
                                         "{\"wedgeOrders\": {\"a\": [1]}}", "{\"wedgeOrders\": null}",
                                         "{\"autostart\": true, \"autostart\": true}", "{\"language\": \"\xC3\"}",
                                         "{\"other\": \xFF}", "{\"autoReveal\": true,}", "{/* */}"));

// Texts with a NUL byte: the value ends before it, and whatever follows is text after the value.
class SettingsTextWithANul : public testing::TestWithParam<std::string> {};

TEST_P(SettingsTextWithANul, FailsAsAWhole) { EXPECT_FALSE(parse_settings(GetParam()).has_value()); }

// The lengths are given because a string built from a plain literal would end at the NUL. Without
// the 3, the first row would be just "{}", which is valid. Each length counts the NUL bytes: 21 +
// 1 + 20 = 42 in the third row.
INSTANTIATE_TEST_SUITE_P(Rows, SettingsTextWithANul,
                         testing::Values(std::string("{}\0", 3), std::string("{}\0 trailing text", 17),
                                         std::string("{\"autoReveal\": false}\0{\"autoReveal\": true}", 42),
                                         std::string("[]\0[]", 5), std::string("{\"language\": \"en\"}\n\0\n", 21),
                                         std::string("\0{}", 3)));

TEST(DecodeFileOutputMode, NamesTheAcceptedTexts) {
  EXPECT_EQ(decode_file_output_mode(core::Json("custom")).value(), FileOutputMode::custom);
  EXPECT_EQ(decode_file_output_mode(core::Json("alongside")).value(), FileOutputMode::alongside);
  // The message quotes the refused text unchanged and lists the accepted ones; letter case
  // matters.
  EXPECT_EQ(decode_file_output_mode(core::Json("Custom")).error().message,
            "unknown variant `Custom`, expected `alongside` or `custom`");
}

}  // namespace
}  // namespace settings

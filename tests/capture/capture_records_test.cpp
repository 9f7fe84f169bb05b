/*
 * Checks how the selection rectangle and the recording options are read from JSON, and the exact
 * text of the rectangle's errors. Text is first parsed to a JSON value and then handed to the
 * decoder, so what the parser refuses does not get that far. Unknown members are ignored in both
 * records.
 */
#include "capture/capture_records.hpp"

#include <gtest/gtest.h>

namespace {

// Takes the value without a check, so the text must be valid JSON; tests of refused text call
// core::parse_json themselves.
core::Json parse(std::string_view text) { return core::parse_json(text).value(); }

TEST(NormalizedRect, ReadsAnObjectWithWholeNumbersAndIgnoresOtherMembers) {
  auto rect = capture::decode_normalized_rect(parse(R"({"x":0.25,"y":0,"width":1,"height":0.5,"extra":"ok"})"));
  ASSERT_TRUE(rect) << rect.error().message;
  EXPECT_EQ(rect->x, 0.25);
  EXPECT_EQ(rect->y, 0);
  EXPECT_EQ(rect->width, 1);
  EXPECT_EQ(rect->height, 0.5);
}

// An array is read by position as x, y, width, height; it must hold exactly four elements, as the
// cases of three and five below show.
TEST(NormalizedRect, ReadsAnArrayOfTheFourNumbersInOrder) {
  auto rect = capture::decode_normalized_rect(parse("[0.1, 0.2, 0.3, 0.4]"));
  ASSERT_TRUE(rect) << rect.error().message;
  EXPECT_EQ(rect->x, 0.1);
  EXPECT_EQ(rect->y, 0.2);
  EXPECT_EQ(rect->width, 0.3);
  EXPECT_EQ(rect->height, 0.4);
}

TEST(NormalizedRect, RefusesWhatIsNoRectangle) {
  struct Case {
    const char* json;
    const char* error;
  };
  for (const Case& c : {
           Case{R"({"x":0,"y":0,"width":1})", "missing field `height`"},
           Case{R"({"x":"0","y":0,"width":1,"height":1})", "invalid type: string \"0\", expected f64"},
           Case{R"("whole")", "invalid type: string \"whole\", expected struct NormalizedRect"},
           Case{"null", "invalid type: null, expected struct NormalizedRect"},
           Case{"[0, 0, 1]", "invalid length 3, expected struct NormalizedRect with 4 elements"},
           Case{"[0, 0, 1, 1, 1]", "invalid length 5, expected struct NormalizedRect with 4 elements"},
       }) {
    auto rect = capture::decode_normalized_rect(parse(c.json));
    ASSERT_FALSE(rect) << c.json;
    EXPECT_EQ(rect.error().message, c.error) << c.json;
  }
}

TEST(NormalizedRect, AKeyGivenTwiceNeverReachesTheDecoder) {
  EXPECT_FALSE(core::parse_json(R"({"x":0,"x":1,"y":0,"width":1,"height":1})"));
}

// The largest rate here, 4294967295, is the largest 32-bit unsigned number and still fits.
TEST(RecordingOptions, AudioDefaultsToOffAndFpsMayBeAbsentOrNull) {
  struct Case {
    const char* json;
    bool audio;
    std::optional<std::uint32_t> fps;
  };
  for (const Case& c : {Case{"{}", false, std::nullopt}, Case{R"({"audio":true})", true, std::nullopt},
                        Case{R"({"fps":null})", false, std::nullopt}, Case{R"({"fps":30,"other":1})", false, 30},
                        Case{R"({"fps":4294967295})", false, 4294967295u}}) {
    auto options = capture::decode_recording_options(parse(c.json));
    ASSERT_TRUE(options) << c.json << ": " << options.error().message;
    EXPECT_EQ(options->audio, c.audio) << c.json;
    EXPECT_EQ(options->fps, c.fps) << c.json;
  }
}

// 4294967296 is one too many for 32 bits. Null stands for an absent fps but is refused for audio,
// and the array form that rectangles allow is refused here even when empty.
TEST(RecordingOptions, RefusesFrameRatesThatAreNoCount) {
  for (const char* json : {R"({"fps":-1})", R"({"fps":29.97})", R"({"fps":4294967296})", R"({"audio":"yes"})",
                           R"({"audio":null})", "[]"}) {
    EXPECT_FALSE(capture::decode_recording_options(parse(json))) << json;
  }
}

}  // namespace

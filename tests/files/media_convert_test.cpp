/*
 * Converts clips made by the real ffmpeg and reads the results with ffprobe, then puts scripts in
 * ffmpeg's place to reach the failures and the detour through LAME. The locator passed as the last
 * argument decides which programs are found; ToolsIn narrows it to one folder. Two results outlive
 * a call: the encoder listing is kept in a file and the choice of video encoder lasts for the
 * process. Tests that depend on these use a runtime folder or a child process of their own.
 */
#include "files/media_convert.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>

#include "files/media_fixture.hpp"
#include "support/temp_dir.hpp"

namespace files {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

// Sorted because a directory iterator gives its entries in no particular order.
std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// The media folder starts with just the two source clips, so comparing its listing reveals
// leftovers. Scripts, temporary folders and other outputs are kept beside it, directly under
// `dir`.
class MediaConvert : public ::testing::Test {
 protected:
  void SetUp() override {
    test::make_clip(clip, test::picture_and_tone("libvpx", "libopus"));
    test::make_clip(wav, test::tone("pcm_s16le"));
  }

  // A bin folder that becomes the whole PATH, holding `ffmpeg` (a script) and optionally LAME.
  fs::path fake_bin(const std::string& ffmpeg_script, bool with_lame) {
    fs::path bin = dir.path() / "bin";
    fs::create_directories(bin);
    // The folder is the same for each call within a test, so a later script replaces the earlier
    // one. The link to LAME can be made only once per test, since create_symlink throws when the
    // name exists.
    test::write_script(bin / "ffmpeg", ffmpeg_script);
    if (with_lame) fs::create_symlink(test::real_tool("lame"), bin / "lame");
    return bin;
  }

  // An ffmpeg whose encoder list is `listing` and which is the real one otherwise.
  std::string ffmpeg_listing(const std::string& listing) {
    // The script looks through its arguments: if -encoders is among them it prints the listing and
    // exits, otherwise it hands the same arguments to the real ffmpeg. The listing stands in
    // single quotes and must not contain one itself.
    return "#!/bin/sh\nfor a in \"$@\"; do [ \"$a\" = -encoders ] && { printf '%s\\n' '" + listing +
           "'; exit 0; }; done\nexec '" + test::real_tool("ffmpeg").string() + "' \"$@\"\n";
  }

  test::TempDir dir;
  // Members are initialised in the order of their declaration, so `dir` must come before `media`
  // and `media` before the clips. The folder is created here because SetUp has ffmpeg write into
  // it.
  fs::path media = [this] {
    fs::create_directories(dir.path() / "media");
    return dir.path() / "media";
  }();
  fs::path clip = media / "clip.webm";
  fs::path wav = media / "voice.wav";
};

TEST_F(MediaConvert, WebmBecomesH264Mp4WithAacAndEvenSize) {
  // The target is matched without regard to case, and the written extension is in lower case.
  auto out = convert_media(clip, "MP4", std::nullopt);
  ASSERT_TRUE(out) << out.error().message;
  EXPECT_EQ(*out, media / "clip.mp4");
  core::Json probed = test::probe(*out);
  auto video = test::streams_of_type(probed, "video");
  auto audio = test::streams_of_type(probed, "audio");
  ASSERT_EQ(video.size(), 1u);
  ASSERT_EQ(audio.size(), 1u);
  EXPECT_EQ(video[0]["codec_name"], "h264");
  EXPECT_EQ(video[0]["pix_fmt"], "yuv420p");
  // 161 x 121 has no 4:2:0 form; the odd column and row are cut off instead of failing.
  EXPECT_EQ(video[0]["width"], 160);
  EXPECT_EQ(video[0]["height"], 120);
  EXPECT_EQ(audio[0]["codec_name"], "aac");
}

TEST_F(MediaConvert, EachTargetGivesItsFormat) {
  struct Row {
    fs::path source;
    const char* target;
    const char* name;
    const char* format;  // ffprobe's format_name
    const char* codec;   // of the first stream
  };
  // The WAV has no picture and may still become an mp4, whose first stream is then the sound.
  // `Wav` and `mp3` show that the name follows the source's stem and the lowered target.
  const Row rows[] = {
      {clip, "mov", "clip.mov", "mov,mp4,m4a,3gp,3g2,mj2", "h264"},
      {clip, "m4a", "clip.m4a", "mov,mp4,m4a,3gp,3g2,mj2", "aac"},
      {clip, "Wav", "clip.wav", "wav", "pcm_s16le"},
      {wav, "mp3", "voice.mp3", "mp3", "mp3"},
      {wav, "mp4", "voice.mp4", "mov,mp4,m4a,3gp,3g2,mj2", "aac"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    auto out = convert_media(row.source, row.target, std::nullopt);
    ASSERT_TRUE(out) << out.error().message;
    EXPECT_EQ(out->filename(), row.name);
    core::Json probed = test::probe(*out);
    EXPECT_EQ(probed["format"]["format_name"], row.format);
    EXPECT_EQ(probed["streams"][0]["codec_name"], row.codec);
  }
}

TEST_F(MediaConvert, GifIsAtMost480WideAndEightMebibytes) {
  auto out = convert_media(clip, "gif", std::nullopt);
  ASSERT_TRUE(out) << out.error().message;
  core::Json probed = test::probe(*out);
  EXPECT_EQ(probed["streams"][0]["codec_name"], "gif");
  // The source is 161 pixels wide, so this also shows that a smaller clip is enlarged to 480. The
  // size limit below is 8 * 1024 * 1024 bytes.
  EXPECT_EQ(probed["streams"][0]["width"], 480);
  EXPECT_LE(fs::file_size(*out), 8'388'608u);
}

TEST_F(MediaConvert, NeverReplacesAnExistingFileAndWritesIntoTheOutputFolder) {
  auto first = convert_media(clip, "wav", std::nullopt);
  auto second = convert_media(clip, "wav", std::nullopt);
  ASSERT_TRUE(first && second);
  EXPECT_EQ(second->filename(), "clip 2.wav");
  // Missing folders are created on the way. The name carries no number here because the new folder
  // has no clip.wav yet.
  auto elsewhere = convert_media(clip, "wav", dir.path() / "out" / "deeper");
  ASSERT_TRUE(elsewhere) << elsewhere.error().message;
  EXPECT_EQ(*elsewhere, dir.path() / "out" / "deeper" / "clip.wav");
}

TEST_F(MediaConvert, RefusesOtherTargetsWithoutLeavingAFile) {
  // The message repeats the target as it was given, so an empty one leaves nothing after the
  // colon.
  EXPECT_EQ(convert_media(clip, "mkv", std::nullopt).error().message, "Unsupported media format: mkv");
  EXPECT_EQ(convert_media(clip, "", std::nullopt).error().message, "Unsupported media format: ");
  EXPECT_EQ(names_in(media), (std::vector<std::string>{"clip.webm", "voice.wav"}));
}

TEST_F(MediaConvert, WithoutFfmpegNothingElseIsTried) {
  test::ToolsIn none(dir.path() / "empty");
  // mkv is unsupported as well, yet the missing ffmpeg is what gets reported: that check comes
  // before the one on the target and before the output folder is created.
  EXPECT_EQ(convert_media(clip, "mkv", dir.path() / "never", none).error().message, kFfmpegMissing);
  EXPECT_FALSE(fs::exists(dir.path() / "never"));
  EXPECT_FALSE(ffmpeg_has_encoder("aac", none));
  EXPECT_EQ(export_mp3(wav, media / "x.mp3", none).error().message,
            "MP3 export needs an FFmpeg build with libmp3lame, or LAME on your PATH.");
  // fake_bin writes an ffmpeg in any case, so it is removed again to leave LAME alone. With LAME
  // present the MP3 export gets past its encoder check, and the error changes from the missing
  // encoder to the missing ffmpeg.
  test::ToolsIn lame_only(fake_bin("#!/bin/sh\nexit 0\n", true));
  fs::remove(dir.path() / "bin" / "ffmpeg");
  EXPECT_EQ(export_mp3(wav, media / "x.mp3", lame_only).error().message, kFfmpegMissing);
}

TEST_F(MediaConvert, AFailedConversionLeavesNoEmptyFile) {
  // One script reports success without writing anything, the other fails with status 3. Both must
  // end in the same message and leave no output, so a zero status alone does not count as success.
  for (const char* script : {"#!/bin/sh\nexit 0\n", "#!/bin/sh\nexit 3\n"}) {
    test::ToolsIn tools(fake_bin(script, false));
    EXPECT_EQ(convert_media(clip, "wav", std::nullopt, tools).error().message, "Media conversion failed.");
    EXPECT_EQ(names_in(media), (std::vector<std::string>{"clip.webm", "voice.wav"}));
  }
}

TEST_F(MediaConvert, Mp3GoesThroughLameWhenFfmpegHasNoMp3Encoder) {
  fs::path temp = dir.path() / "tmp";
  fs::create_directories(temp);
  // Temporary files are sent to a folder of the test's own, where the check for emptiness at the
  // end can see a leftover.
  test::EnvGuard tmpdir("TMPDIR", temp.string());
  // The listing names aac but not libmp3lame, which forces the detour: ffmpeg writes a temporary
  // WAV and LAME encodes that. The other arguments still reach the real ffmpeg, so the result is a
  // real MP3.
  test::ToolsIn tools(fake_bin(ffmpeg_listing(" A....D aac  AAC"), true));
  EXPECT_FALSE(ffmpeg_has_encoder("libmp3lame", tools));
  EXPECT_TRUE(ffmpeg_has_encoder("aac", tools));

  auto out = convert_media(clip, "MP3", std::nullopt, tools);
  ASSERT_TRUE(out) << out.error().message;
  EXPECT_EQ(out->filename(), "clip.mp3");
  core::Json probed = test::probe(*out);
  EXPECT_EQ(probed["streams"][0]["codec_name"], "mp3");
  EXPECT_EQ(probed["streams"][0]["bit_rate"], "192000");
  EXPECT_TRUE(fs::is_empty(temp)) << "the temporary WAV stays behind";
}

// The listing is asked of ffmpeg once and kept for the next process; a replaced ffmpeg is asked again.
TEST_F(MediaConvert, EncoderListingIsKeptUntilFfmpegChanges) {
  fs::path runtime = dir.path() / "runtime";
  fs::create_directories(runtime);
  // With a runtime folder of its own the test starts without a kept listing and does not touch the
  // user's.
  test::EnvGuard runtime_dir("XDG_RUNTIME_DIR", runtime.string());
  fs::path calls = dir.path() / "calls";
  // Each start of this program adds a line to `calls`, whatever its arguments, so the line count
  // is the number of times it was run.
  auto script = [&](const char* encoder) {
    return "#!/bin/sh\necho x >> '" + calls.string() + "'\nprintf ' V....D " + encoder + "  H.264\\n'\n";
  };
  // The stream is a temporary that lives until the end of the whole expression, long enough for
  // the count to read it.
  auto probes = [&] { return std::count(std::istreambuf_iterator<char>(std::ifstream(calls).rdbuf()), {}, '\n'); };
  test::ToolsIn tools(fake_bin(script("libx264"), false));
  EXPECT_TRUE(ffmpeg_has_encoder("libx264", tools));
  EXPECT_FALSE(ffmpeg_has_encoder("libmp3lame", tools));
  // The second question is answered from the first listing although its encoder is absent: a "no"
  // does not cause another run.
  EXPECT_EQ(probes(), 1);
  EXPECT_TRUE(fs::exists(runtime / "app.vam.kelto" / "ffmpeg-encoders"));

  // Another program under the same name (a different size and time): asked again.
  test::write_script(dir.path() / "bin" / "ffmpeg", script("h264_videotoolbox"));
  EXPECT_FALSE(ffmpeg_has_encoder("libx264", tools));
  EXPECT_TRUE(ffmpeg_has_encoder("h264_videotoolbox", tools));
  EXPECT_EQ(probes(), 2);
}

TEST_F(MediaConvert, Mp3WithoutAnEncoderOrLameSaysWhatIsMissing) {
  fs::path temp = dir.path() / "tmp";
  fs::create_directories(temp);
  test::EnvGuard tmpdir("TMPDIR", temp.string());
  test::ToolsIn tools(fake_bin(ffmpeg_listing(" A....D aac  AAC"), false));
  EXPECT_EQ(convert_media(wav, "mp3", std::nullopt, tools).error().message,
            "MP3 export needs an FFmpeg build with libmp3lame, or LAME on your PATH.");
  EXPECT_EQ(names_in(media), (std::vector<std::string>{"clip.webm", "voice.wav"}));
  EXPECT_TRUE(fs::is_empty(temp));
}

TEST_F(MediaConvert, Mp3ExportReportsAFailedExtraction) {
  fs::path temp = dir.path() / "tmp";
  fs::create_directories(temp);
  test::EnvGuard tmpdir("TMPDIR", temp.string());
  // This script fails for the encoder question too, so libmp3lame counts as absent and the export
  // turns to LAME. The extraction that has to come first then fails, and no temporary file may
  // remain.
  test::ToolsIn tools(fake_bin("#!/bin/sh\nexit 1\n", true));
  EXPECT_EQ(export_mp3(wav, media / "voice.mp3", tools).error().message, "Could not extract audio for MP3 export.");
  EXPECT_TRUE(fs::is_empty(temp));
}

// The encoder is chosen once per process, so each listing is tried in a process of its own.
class EncoderChoice : public MediaConvert,
                      public ::testing::WithParamInterface<std::pair<const char*, std::vector<std::string>>> {};

TEST_P(EncoderChoice, FollowsWhatFfmpegLists) {
  // In this style the child runs the test program afresh up to this statement, instead of
  // continuing a copy of the current process. An encoder chosen by an earlier test is therefore
  // not inherited.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const auto& [listing, expected] = GetParam();
  test::ToolsIn tools(fake_bin(ffmpeg_listing(listing), false));
  test::ToolsIn none(dir.path() / "empty");
  EXPECT_EXIT(
      {
        std::vector<std::string> args = video_encoder_args("20", "6M", tools);
        // The choice lasts: a later call does not ask again.
        bool same = args == expected && video_encoder_args("20", "6M", none) == expected;
        for (const auto& arg : args) std::fprintf(stderr, "%s ", arg.c_str());
        std::exit(same ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

// The quality "20" goes to libx264 as -crf and the bit rate "6M" to VideoToolbox as -b:v, while
// mpeg4 uses neither and gets -q:v 5. As a row lists a single encoder, the order of preference
// between them is not covered here.
INSTANTIATE_TEST_SUITE_P(
    Listings, EncoderChoice,
    ::testing::Values(std::pair<const char*, std::vector<std::string>>{" V....D libx264  H.264",
                                                                       {"-c:v", "libx264", "-preset", "medium", "-crf",
                                                                        "20", "-pix_fmt", "yuv420p"}},
                      std::pair<const char*, std::vector<std::string>>{
                          " V....D h264_videotoolbox  VideoToolbox H.264",
                          {"-c:v", "h264_videotoolbox", "-b:v", "6M", "-pix_fmt", "yuv420p"}},
                      std::pair<const char*, std::vector<std::string>>{
                          " V....D mpeg4  MPEG-4 part 2", {"-c:v", "mpeg4", "-q:v", "5", "-pix_fmt", "yuv420p"}}));

}  // namespace
}  // namespace files

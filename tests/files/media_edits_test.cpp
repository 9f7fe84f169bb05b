/*
 * Runs the media_edit actions on small clips and checks the name of the result as well as its
 * streams. Names are built from the source's stem, the edit in parentheses and the extension of
 * the result, with a number added when that name is taken. Later tests swap in an empty tool
 * folder or a failing script to check the messages and that nothing is left behind. Both halves
 * share one process and so one choice of video encoder, which the scripts must not spoil.
 */
#include "files/media_edits.hpp"

#include <gtest/gtest.h>

#include "files/media_convert.hpp"
#include "files/media_fixture.hpp"
#include "support/temp_dir.hpp"

namespace files {
namespace {

namespace fs = std::filesystem;

// Offers an H.264 clip, a WebM clip and a FLAC without a picture, all in one folder whose listing
// shows leftovers. The upper-case .MKV lets the mute test show that a kept extension is lowered.
class MediaEdits : public ::testing::Test {
 protected:
  void SetUp() override {
    // ffmpeg does not create the folder of its output, so it has to exist before the first clip is
    // made.
    fs::create_directories(media);
    test::make_clip(talk, test::picture_and_tone("libx264", "aac"));
    test::make_clip(webm, test::picture_and_tone("libvpx", "libopus"));
    test::make_clip(flac, test::tone("flac"));
  }

  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const auto& entry : fs::directory_iterator(media)) out.push_back(entry.path().filename().string());
    // Directory entries come in no fixed order and are sorted for the comparison. Upper and lower
    // case compare by byte value.
    std::sort(out.begin(), out.end());
    return out;
  }

  test::TempDir dir;
  fs::path media = dir.path() / "media";
  fs::path talk = media / "talk.MKV";
  fs::path webm = media / "clip.webm";
  fs::path flac = media / "song.flac";
};

TEST_F(MediaEdits, MuteCopiesTheVideoAndDropsTheSound) {
  auto out = media_edit("mute", talk, std::nullopt);
  ASSERT_TRUE(out) << out.error().message;
  EXPECT_EQ(*out, media / "talk (muted).mkv");
  core::Json probed = test::probe(*out);
  auto video = test::streams_of_type(probed, "video");
  ASSERT_EQ(video.size(), 1u);
  EXPECT_EQ(video[0]["codec_name"], "h264");
  // Edits that encode give even sizes, such as 160 in the compress test, so an odd 161 means that
  // the stream was passed through.
  EXPECT_EQ(video[0]["width"], 161) << "copied, not encoded again";
  EXPECT_TRUE(test::streams_of_type(probed, "audio").empty());

  // The number follows the edit's suffix, not the stem, so the result still reads as a muted
  // version of the same source.
  auto again = media_edit("mute", talk, std::nullopt);
  ASSERT_TRUE(again);
  EXPECT_EQ(*again, media / "talk (muted) 2.mkv");
}

TEST_F(MediaEdits, MonoIsOneChannelOfAac) {
  // The output folder does not exist yet and is created by the edit. The source has two channels,
  // so the single one found below comes from the edit.
  auto out = media_edit("mono", flac, dir.path() / "out");
  ASSERT_TRUE(out) << out.error().message;
  EXPECT_EQ(*out, dir.path() / "out" / "song (mono).m4a");
  auto audio = test::streams_of_type(test::probe(*out), "audio");
  ASSERT_EQ(audio.size(), 1u);
  EXPECT_EQ(audio[0]["codec_name"], "aac");
  EXPECT_EQ(audio[0]["channels"], 1);
}

TEST_F(MediaEdits, FrameIsTheFirstPictureAsPng) {
  // A "%d" in the name stays a name: the image writer must not read it as a numbered sequence.
  fs::path odd = media / "take%d.webm";
  fs::copy_file(webm, odd);
  for (const fs::path& source : {webm, odd}) {
    auto out = media_edit("frame", source, std::nullopt);
    ASSERT_TRUE(out) << out.error().message;
    EXPECT_EQ(out->filename(), source.stem().string() + " (frame).png");
    // ffprobe itself would read the "%d" as a pattern.
    fs::path plain = dir.path() / "probed.png";
    // Both rounds copy to the same plain name, so the second has to be allowed to overwrite the
    // first.
    fs::copy_file(*out, plain, fs::copy_options::overwrite_existing);
    auto video = test::streams_of_type(test::probe(plain), "video");
    ASSERT_EQ(video.size(), 1u);
    EXPECT_EQ(video[0]["codec_name"], "png");
    EXPECT_EQ(video[0]["width"], 161);
    EXPECT_EQ(video[0]["height"], 121);
  }
  // This is the name the image writer would give the first picture if it took "%d" for a counter,
  // as its numbering begins at 1.
  EXPECT_FALSE(fs::exists(media / "take1 (frame).png"));
}

TEST_F(MediaEdits, ResizeGivesSevenHundredTwentyLinesAndAnEvenWidth) {
  auto out = media_edit("resize720", webm, std::nullopt);
  ASSERT_TRUE(out) << out.error().message;
  EXPECT_EQ(out->filename(), "clip (720p).mp4");
  core::Json probed = test::probe(*out);
  auto video = test::streams_of_type(probed, "video");
  ASSERT_EQ(video.size(), 1u);
  EXPECT_EQ(video[0]["codec_name"], "h264");
  EXPECT_EQ(video[0]["height"], 720);
  // Scaling 161 x 121 to 720 lines gives a width of 161 * 720 / 121, about 958. The test asks just
  // for an even number, which 4:2:0 video needs.
  EXPECT_EQ(video[0]["width"].get<int>() % 2, 0);
  EXPECT_EQ(test::streams_of_type(probed, "audio").at(0)["codec_name"], "aac");
}

TEST_F(MediaEdits, CompressTellsAudioFromVideo) {
  // The same action gives an m4a for a source without video and an mp4 for one with it.
  auto sound = media_edit("compress", flac, std::nullopt);
  ASSERT_TRUE(sound) << sound.error().message;
  EXPECT_EQ(sound->filename(), "song (compressed).m4a");
  core::Json audio_only = test::probe(*sound);
  EXPECT_TRUE(test::streams_of_type(audio_only, "video").empty());
  EXPECT_EQ(test::streams_of_type(audio_only, "audio").at(0)["codec_name"], "aac");

  auto picture = media_edit("compress", webm, std::nullopt);
  ASSERT_TRUE(picture) << picture.error().message;
  EXPECT_EQ(picture->filename(), "clip (compressed).mp4");
  auto video = test::streams_of_type(test::probe(*picture), "video");
  ASSERT_EQ(video.size(), 1u);
  EXPECT_EQ(video[0]["codec_name"], "h264");
  // 161 x 121 loses its odd column and row here, as in a conversion to mp4.
  EXPECT_EQ(video[0]["width"], 160);
  EXPECT_EQ(video[0]["height"], 120);
}

TEST_F(MediaEdits, WithoutFfmpegNoFolderIsMade) {
  test::ToolsIn none(dir.path() / "empty");
  // The check for ffmpeg comes before the output folder is made, for each of the five actions.
  for (const char* action : {"mute", "mono", "frame", "resize720", "compress"}) {
    EXPECT_EQ(media_edit(action, talk, dir.path() / "never", none).error().message, kFfmpegMissing);
  }
  EXPECT_FALSE(fs::exists(dir.path() / "never"));
}

TEST_F(MediaEdits, FailuresGiveTheEditsMessageAndLeaveNoEmptyFile) {
  fs::path bin = dir.path() / "bin";
  fs::create_directories(bin);
  const std::pair<const char*, const char*> rows[] = {
      {"mute", "Could not mute this video."},
      {"mono", "Could not convert this audio to mono."},
      {"frame", "Could not extract a frame from this video."},
      {"resize720", "Could not resize this video."},
      {"compress", "Media compression failed."},
  };
  // One ffmpeg that fails, one that claims success without writing anything. Both list libx264,
  // so that the encoder chosen for the process stays the real one.
  for (const char* status : {"1", "0"}) {
    // "for a" without a list goes through the script's arguments. The question for encoders must
    // be answered with status 0 even by the failing script, or the edits that encode video could
    // settle on another encoder for the rest of the process.
    test::write_script(bin / "ffmpeg", std::string("#!/bin/sh\nfor a; do [ \"$a\" = -encoders ] && ") +
                                           "{ echo ' V....D libx264  H.264'; exit 0; }; done\nexit " + status + "\n");
    test::ToolsIn tools(bin);
    for (const auto& [action, message] : rows) {
      EXPECT_EQ(media_edit(action, talk, std::nullopt, tools).error().message, message) << action;
    }
  }
  // After ten failed edits, five actions with two scripts, the folder holds its three sources and
  // nothing else.
  EXPECT_EQ(names(), (std::vector<std::string>{"clip.webm", "song.flac", "talk.MKV"}));
}

TEST_F(MediaEdits, RefusesAnUnknownAction) {
  // Actions are matched exactly, unlike the targets of convert_media, where "MP4" is as good as
  // "mp4".
  EXPECT_EQ(media_edit("Mute", talk, std::nullopt).error().message, "Unsupported action: Mute");
}

}  // namespace
}  // namespace files

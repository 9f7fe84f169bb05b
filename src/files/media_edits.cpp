/*
 * Runs one ffmpeg edit on one audio or video file. The action name is matched twice, once in
 * edit_for for the suffix, extension and error sentence and once in edit_args for the arguments,
 * so a new action needs a branch in both. edit_args takes a name it does not test for as
 * "compress", which holds only because edit_for has refused unknown names first. ffmpeg writes to
 * a claimed file aside, and that file is published only after exit code 0 and a result that is not
 * empty.
 */
#include "files/media_edits.hpp"

#include <fmt/format.h>

#include <string>
#include <vector>

#include "core/file_kinds.hpp"
#include "core/output_naming.hpp"
#include "core/path_text.hpp"
#include "files/media_convert.hpp"

namespace files {

namespace fs = std::filesystem;

namespace {

// `failure` is the answer when ffmpeg ran but gave a nonzero code or wrote nothing; a program that
// could not start is reported with the system's text instead.
struct Edit {
  std::string_view suffix;
  std::string extension;
  std::string_view failure;
};

std::vector<std::string> words(std::initializer_list<const char*> items) { return {items.begin(), items.end()}; }

void append(std::vector<std::string>& to, std::vector<std::string> more) {
  for (std::string& item : more) to.push_back(std::move(item));
}

bool is_audio(const fs::path& source) {
  return core::file_category(core::extension_text(source).value_or("")) == "audio";
}

std::optional<Edit> edit_for(std::string_view action, const fs::path& source) {
  // The video stream is copied, not encoded again, so the result keeps the source's extension and
  // with it the container type.
  if (action == "mute")
    return Edit{" (muted)", core::extension_text(source).value_or(""), "Could not mute this video."};
  if (action == "mono") return Edit{" (mono)", "m4a", "Could not convert this audio to mono."};
  if (action == "frame") return Edit{" (frame)", "png", "Could not extract a frame from this video."};
  if (action == "resize720") return Edit{" (720p)", "mp4", "Could not resize this video."};
  if (action == "compress") return Edit{" (compressed)", is_audio(source) ? "m4a" : "mp4", "Media compression failed."};
  return std::nullopt;
}

// The whole argument list but the output path.
std::vector<std::string> edit_args(std::string_view action, const fs::path& source, runtime::ToolLocator& tools) {
  std::vector<std::string> args{"-y"};
  // Placed before the input, -ss is an input option and sets where reading starts.
  if (action == "frame") append(args, words({"-ss", "0"}));
  append(args, media::input_args(source));
  if (action == "mute") {
    append(args, words({"-c:v", "copy", "-an"}));
  } else if (action == "mono") {
    append(args, words({"-vn", "-ac", "1", "-c:a", "aac", "-b:a", "128k"}));
  } else if (action == "frame") {
    // -update: the name is one file, never a pattern, even when it holds a "%d".
    append(args, words({"-frames:v", "1", "-update", "1"}));
  } else if (action == "resize720") {
    // Height 720, with the width following the proportions and rounded to an even number as H.264
    // in 4:2:0 needs: 1920x1080 becomes 1280x720.
    append(args, words({"-vf", "scale=-2:720"}));
    append(args, video_encoder_args("26", "3M", tools));
    append(args, words({"-c:a", "aac", "-b:a", "128k", "-movflags", "+faststart"}));
  } else if (is_audio(source)) {
    append(args, words({"-vn", "-c:a", "aac", "-b:a", "128k"}));
  } else {
    append(args, words({"-vf", media::kEvenSizeFilter}));
    append(args, video_encoder_args("28", "2M", tools));
    append(args, words({"-c:a", "aac", "-b:a", "96k", "-movflags", "+faststart"}));
  }
  return args;
}

}  // namespace

core::Expected<fs::path> media_edit(std::string_view action, const fs::path& source,
                                    const std::optional<fs::path>& folder, runtime::ToolLocator& tools) {
  auto edit = edit_for(action, source);
  if (!edit) return core::fail(fmt::format("Unsupported action: {}", action));
  // Looked up before the output is claimed, so a missing ffmpeg leaves nothing to clean up.
  auto ffmpeg = tools.find("ffmpeg");
  if (!ffmpeg) return core::fail(std::string(kFfmpegMissing));

  // Written aside and moved into its free name when whole: a kill never leaves a partial file
  // under the result's name.
  auto claimed = core::AsideOutput::create(source, folder, edit->suffix, edit->extension);
  if (!claimed) return std::unexpected(claimed.error());
  fs::path output = claimed->path();
  // ffmpeg opens the file itself by its path, so the descriptor is given up here. The name already
  // exists by then, which is why the arguments begin with -y.
  claimed->file() = core::UniqueFd();

  std::vector<std::string> args = edit_args(action, source, tools);
  args.push_back(media::absolute_arg(output));
  auto code = media::run_converter_program(*ffmpeg, args);
  // Called before the exit code is examined, because it also removes an empty claim, and that must
  // happen even when ffmpeg could not start.
  bool written = media::output_written(output);
  if (!code) return core::fail("Could not run ffmpeg: " + code.error().message);
  if (*code == 0 && written) return claimed->publish();
  return core::fail(std::string(edit->failure));
}

}  // namespace files

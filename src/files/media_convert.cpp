/*
 * Converts audio and video by running ffmpeg, and LAME for MP3 when ffmpeg lists no libmp3lame. A
 * conversion picks the arguments for the target format, claims an output file, lets the child
 * process fill it and publishes it only after a zero exit code and a non-empty result. Which H.264
 * or MPEG-4 encoder is used depends on ffmpeg's own encoder listing, which is cached on disk
 * between processes, while the choice itself is kept for the life of this one.
 */
#include "files/media_convert.hpp"

#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "core/file_io.hpp"
#include "core/file_write.hpp"
#include "core/folders.hpp"
#include "core/output_naming.hpp"
#include "core/path_text.hpp"
#include "core/uuid.hpp"
#include "process/command.hpp"
#include "process/output_text.hpp"
#include "process/runner.hpp"

namespace files {

namespace fs = std::filesystem;

namespace media {

// An absolute path starts with a slash, so a file called "-y" cannot be read as an option. If the
// working directory cannot be resolved, the path goes through as given.
std::string absolute_arg(const fs::path& path) {
  std::error_code error;
  fs::path absolute = fs::absolute(path, error);
  return error ? path.native() : absolute.native();
}

// The whitelist has to stand before -i, because ffmpeg applies options to the file that follows
// them. It keeps an input that refers to other resources, such as a playlist, from opening network
// protocols.
std::vector<std::string> input_args(const fs::path& source) {
  return {"-protocol_whitelist", "file", "-i", absolute_arg(source)};
}

// An error means that the program could not be started or waited for; a non-zero exit code is
// returned as an ordinary value, which callers must check.
core::Expected<int> run_converter_program(const fs::path& program, const std::vector<std::string>& arguments) {
  auto child = process::converter_command(program).args(arguments).spawn();
  if (!child) return std::unexpected(child.error());
  return child->wait();
}

// Existence proves nothing, since callers create the file before the converter runs; only its size
// does. An empty regular file is removed as a side effect.
bool output_written(const fs::path& output) {
  struct stat info {};
  if (::stat(output.c_str(), &info) != 0) return false;
  if (info.st_size > 0) return true;
  if (S_ISREG(info.st_mode)) ::unlink(output.c_str());
  return false;
}

}  // namespace media

namespace {

// These arguments go between the input and the output path. An unknown format gives nullopt, which
// the caller reports as unsupported.
std::optional<std::vector<std::string>> target_args(std::string_view format, runtime::ToolLocator& tools) {
  if (format == "mp4" || format == "mov") {
    std::vector<std::string> args{"-vf", media::kEvenSizeFilter};
    for (std::string& arg : video_encoder_args("20", "6M", tools)) args.push_back(std::move(arg));
    for (const char* arg : {"-c:a", "aac", "-b:a", "160k", "-movflags", "+faststart"}) args.emplace_back(arg);
    return args;
  }
  if (format == "gif") {
    // At most 15 seconds at 12 frames a second, 480 pixels wide with the height following the
    // aspect ratio: 1920x1080 becomes 480x270. Writing stops at about 8388608 bytes, which is 8
    // MiB.
    return std::vector<std::string>{"-t",    "15", "-vf", "fps=12,scale=480:-1:flags=lanczos",
                                    "-loop", "0",  "-fs", "8388608"};
  }
  if (format == "m4a") return std::vector<std::string>{"-vn", "-c:a", "aac", "-b:a", "192k"};
  if (format == "wav") return std::vector<std::string>{"-vn", "-c:a", "pcm_s16le"};
  if (format == "mp3") return std::vector<std::string>{"-vn", "-c:a", "libmp3lame", "-b:a", "192k"};
  return std::nullopt;
}

std::string_view preferred_video_encoder(runtime::ToolLocator& tools) {
  // Chosen once per process; threads that arrive while it is chosen wait for the first.
  static const std::string chosen = [&tools] {
    // The locator of the first call decides for the whole process; later calls get the stored
    // answer whatever locator they pass.
    if (ffmpeg_has_encoder("libx264", tools)) return "libx264";
    if (ffmpeg_has_encoder("h264_videotoolbox", tools)) return "h264_videotoolbox";
    return "mpeg4";
  }();
  return chosen;
}

// The per-user runtime folder: $XDG_RUNTIME_DIR/app.vam.kelto, else the per-user temporary folder.
std::optional<fs::path> runtime_folder() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  fs::path base;
  if (runtime && *runtime && fs::path(runtime).is_absolute()) {
    base = runtime;
  } else {
    auto temp = core::user_temp_dir();
    if (!temp) return std::nullopt;
    base = *temp;
  }
  fs::path folder = base / core::kAppIdentifier;
  // A folder left by an earlier run is fine, hence EEXIST is accepted; a new one is open to its
  // owner only.
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return std::nullopt;
  return folder;
}

// What `ffmpeg -encoders` printed, kept between processes: the first line names the program by
// path, modification time and size, so that another or a replaced ffmpeg is asked again.
constexpr std::size_t kListingCacheMax = 1 << 20;

std::optional<std::string> encoder_listing(const fs::path& ffmpeg) {
  struct stat info {};
  std::optional<fs::path> cache;
  std::string key;
  if (::stat(ffmpeg.c_str(), &info) == 0) {
    if (auto folder = runtime_folder()) cache = *folder / "ffmpeg-encoders";
    // Nanoseconds are padded to nine digits, so 5 becomes "000000005". The closing newline ends
    // the size, so that a key for size 12 cannot match a stored 123.
    key = fmt::format("{}\t{}.{:09}\t{}\n", ffmpeg.native(), info.st_mtim.tv_sec, info.st_mtim.tv_nsec, info.st_size);
  }
  if (cache) {
    auto stored = core::read_file(*cache, kListingCacheMax);
    if (stored && stored->starts_with(key)) return stored->substr(key.size());
  }
  auto listing = process::run_hidden_output(ffmpeg, {"-hide_banner", "-encoders"});
  if (!listing) return std::nullopt;
  std::string text = process::lossy_utf8(listing->stdout);
  // A cache that cannot be written costs only the next probe.
  if (cache && key.size() + text.size() <= kListingCacheMax) (void)core::replace_file_atomically(*cache, key + text);
  return text;
}

// Removes the temporary file whatever the outcome; a failed removal is of no consequence.
struct RemoveOnExit {
  fs::path path;
  ~RemoveOnExit() { ::unlink(path.c_str()); }
};

}  // namespace

// Each encoder takes its own quality setting: crf counts only for libx264 and bitrate only for
// h264_videotoolbox, while mpeg4 ignores both and uses a fixed quantizer scale of 5.
std::vector<std::string> video_encoder_args(std::string_view crf, std::string_view bitrate,
                                            runtime::ToolLocator& tools) {
  std::string_view encoder = preferred_video_encoder(tools);
  if (encoder == "libx264") {
    return {"-c:v", "libx264", "-preset", "medium", "-crf", std::string(crf), "-pix_fmt", "yuv420p"};
  }
  if (encoder == "h264_videotoolbox") {
    return {"-c:v", "h264_videotoolbox", "-b:v", std::string(bitrate), "-pix_fmt", "yuv420p"};
  }
  return {"-c:v", "mpeg4", "-q:v", "5", "-pix_fmt", "yuv420p"};
}

// Looks for the name as plain text anywhere in the listing. A missing ffmpeg or a listing that
// could not be obtained also gives false.
bool ffmpeg_has_encoder(std::string_view name, runtime::ToolLocator& tools) {
  auto ffmpeg = tools.find("ffmpeg");
  if (!ffmpeg) return false;
  auto listing = encoder_listing(*ffmpeg);
  return listing && listing->find(name) != std::string::npos;
}

// Works in two steps: ffmpeg extracts the sound to a temporary WAV file, then LAME encodes that
// into the output at 192 kbit/s.
core::Expected<fs::path> export_mp3(const fs::path& source, const fs::path& output, runtime::ToolLocator& tools) {
  auto lame = tools.find("lame");
  if (!lame) return core::fail("MP3 export needs an FFmpeg build with libmp3lame, or LAME on your PATH.");
  auto ffmpeg = tools.find("ffmpeg");
  if (!ffmpeg) return core::fail(std::string(kFfmpegMissing));

  // Claimed before ffmpeg writes it, so that no other file of that name can be taken for ours.
  fs::path wav = core::temp_dir() / fmt::format("kelto-{}.wav", core::uuid_v4());
  auto claimed = core::create_exclusive(wav, 0600);
  if (!claimed) return core::fail("Could not extract audio: " + core::os_error_text(claimed.error()));
  *claimed = core::UniqueFd();
  // Set up only after the claim succeeded, so it can remove no file but the one created here, on
  // every return below.
  RemoveOnExit remove_wav{wav};

  // The WAV file exists already, and without -y ffmpeg would not overwrite it.
  std::vector<std::string> extract{"-y"};
  for (std::string& arg : media::input_args(source)) extract.push_back(std::move(arg));
  for (const char* arg : {"-vn", "-ac", "2", "-ar", "44100"}) extract.emplace_back(arg);
  extract.push_back(media::absolute_arg(wav));
  auto extracted = media::run_converter_program(*ffmpeg, extract);
  if (!extracted) return core::fail("Could not extract audio: " + extracted.error().message);
  if (*extracted != 0 || !media::output_written(wav)) return core::fail("Could not extract audio for MP3 export.");

  auto encoded = media::run_converter_program(
      *lame, {"--silent", "-b", "192", media::absolute_arg(wav), media::absolute_arg(output)});
  if (!encoded) return core::fail("Could not run LAME: " + encoded.error().message);
  // Checked before the exit code is looked at, so that an empty output is removed even when LAME
  // failed.
  bool written = media::output_written(output);
  if (*encoded == 0 && written) return output;
  return core::fail("MP3 export failed.");
}

core::Expected<fs::path> convert_media(const fs::path& source, std::string_view target,
                                       const std::optional<fs::path>& folder, runtime::ToolLocator& tools) {
  auto ffmpeg = tools.find("ffmpeg");
  if (!ffmpeg) return core::fail(std::string(kFfmpegMissing));
  std::string format = core::ascii_lower(target);
  // Settled before an output is claimed, so an unsupported target creates no file.
  auto format_args = target_args(format, tools);
  if (!format_args) return core::fail(fmt::format("Unsupported media format: {}", format));

  // Written aside and moved into its free name when whole: a kill never leaves a partial file
  // under the result's name.
  auto claimed = core::AsideOutput::create(source, folder, "", format);
  if (!claimed) return std::unexpected(claimed.error());
  fs::path output = claimed->path();
  // Gives up the descriptor from the claim; the converter opens the file by its path.
  claimed->file() = core::UniqueFd();

  // The fallback fills the same claimed file, so publishing works as it does for ffmpeg's own
  // output.
  if (format == "mp3" && !ffmpeg_has_encoder("libmp3lame", tools)) {
    auto exported = export_mp3(source, output, tools);
    if (!exported) return exported;
    return claimed->publish();
  }

  std::vector<std::string> args{"-y"};
  for (std::string& arg : media::input_args(source)) args.push_back(std::move(arg));
  for (std::string& arg : *format_args) args.push_back(std::move(arg));
  args.push_back(media::absolute_arg(output));
  auto code = media::run_converter_program(*ffmpeg, args);
  // Runs even when ffmpeg could not start, which clears away the empty claimed file before the
  // error is returned.
  bool written = media::output_written(output);
  if (!code) return core::fail("Could not run ffmpeg: " + code.error().message);
  if (*code == 0 && written) return claimed->publish();
  return core::fail("Media conversion failed.");
}

}  // namespace files

#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.hpp"
#include "runtime/tool_locator.hpp"

namespace files {

// Audio and video conversion through ffmpeg, with LAME as the second road to MP3. ffmpeg and LAME
// are found by `tools`, the process's own locator unless a test brings another.

inline constexpr std::string_view kFfmpegMissing =
    "This conversion needs ffmpeg. Install it from Settings > Runtime Components or add it to your PATH.";

// One audio or video file as MP4, MOV, GIF, M4A, WAV or MP3 (`target` in any letter case), named
// after the source with the target as its extension, beside it or in `folder`.
core::Expected<std::filesystem::path> convert_media(const std::filesystem::path& source, std::string_view target,
                                                    const std::optional<std::filesystem::path>& folder,
                                                    runtime::ToolLocator& tools = runtime::process_tool_locator());

// The ffmpeg arguments of an H.264 video stream. The encoder (libx264, else h264_videotoolbox,
// else mpeg4) is chosen from ffmpeg's list of encoders once per process; libx264 takes `crf`,
// h264_videotoolbox `bitrate`, and mpeg4 neither.
std::vector<std::string> video_encoder_args(std::string_view crf, std::string_view bitrate,
                                            runtime::ToolLocator& tools = runtime::process_tool_locator());

// Whether `ffmpeg -encoders` lists `name` anywhere; no when ffmpeg is missing or cannot run. The
// listing is kept in the per-user runtime folder for that ffmpeg (path, modification time, size),
// so that a new process asks ffmpeg only when the program changed.
bool ffmpeg_has_encoder(std::string_view name, runtime::ToolLocator& tools = runtime::process_tool_locator());

// An MP3 at 192 kbit/s through a temporary WAV and LAME, for an ffmpeg without libmp3lame. The
// temporary WAV is gone afterwards, whatever the outcome.
core::Expected<std::filesystem::path> export_mp3(const std::filesystem::path& source,
                                                 const std::filesystem::path& output,
                                                 runtime::ToolLocator& tools = runtime::process_tool_locator());

// What the conversions and edits share.
namespace media {

// H.264 in 4:2:0 takes only even sizes; an odd last column or row is cut off.
inline constexpr const char* kEvenSizeFilter = "crop=trunc(iw/2)*2:trunc(ih/2)*2";

// The input options of ffmpeg for one local file: only the file protocol, so that a playlist
// disguised as a video cannot make ffmpeg open other resources; the path absolute, so that no name
// can pass for an option or a protocol.
std::vector<std::string> input_args(const std::filesystem::path& source);

// `path` made absolute, as every file argument of ffmpeg and LAME is.
std::string absolute_arg(const std::filesystem::path& path);

// Runs `program` at below-normal priority, every stream on the null device, and waits for it
// without a time limit. Result: the exit code; error: the system's text.
core::Expected<int> run_converter_program(const std::filesystem::path& program,
                                          const std::vector<std::string>& arguments);

// True when `output` holds something. Otherwise an empty file under its name (the claim made
// before the run, or what a failed run left) is removed, so that no failure leaves an empty file.
bool output_written(const std::filesystem::path& output);

}  // namespace media

}  // namespace files

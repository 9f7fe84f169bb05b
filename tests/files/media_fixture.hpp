#pragma once

// Clips made by ffmpeg at test time, ffprobe's view of a result, and fake programs on PATH.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "core/json.hpp"
#include "process/path_search.hpp"
#include "process/runner.hpp"
#include "runtime/tool_locator.hpp"

namespace test {

inline std::filesystem::path real_tool(const char* name) {
  static const std::string original_path(process::current_path_list());
  auto found = process::find_on_path(name, original_path);
  if (!found) ADD_FAILURE() << name << " is not installed";
  return found.value_or(name);
}

// Runs ffmpeg with `args` (lavfi sources and encoders) to make a small clip at `path`.
inline void make_clip(const std::filesystem::path& path, std::vector<std::string> args) {
  std::vector<std::string> all{"-hide_banner", "-loglevel", "error", "-y"};
  all.insert(all.end(), args.begin(), args.end());
  all.push_back(path.string());
  auto done = process::run_command(real_tool("ffmpeg"), all, std::chrono::seconds(120));
  ASSERT_TRUE(done && done->status == 0) << (done ? done->stderr : done.error().message);
}

// One second of a 161 x 121 test picture (odd on purpose) with a stereo tone.
inline std::vector<std::string> picture_and_tone(const char* video_codec, const char* audio_codec) {
  return {"-f",   "lavfi",     "-i",       "testsrc=size=161x121:rate=10:duration=1",
          "-f",   "lavfi",     "-i",       "sine=frequency=440:duration=1:sample_rate=44100",
          "-ac",  "2",         "-c:v",     video_codec,
          "-c:a", audio_codec, "-shortest"};
}

inline std::vector<std::string> tone(const char* audio_codec) {
  return {"-f", "lavfi", "-i", "sine=frequency=440:duration=1:sample_rate=44100", "-ac", "2", "-c:a", audio_codec};
}

// ffprobe's streams and format of a file as JSON.
inline core::Json probe(const std::filesystem::path& path) {
  auto done = process::run_command(real_tool("ffprobe"),
                                   {"-v", "error", "-show_streams", "-show_format", "-of", "json", path.string()},
                                   std::chrono::seconds(60));
  if (!done || done->status != 0) {
    ADD_FAILURE() << "ffprobe failed on " << path;
    return core::Json::object();
  }
  return core::Json::parse(done->stdout);
}

inline std::vector<core::Json> streams_of_type(const core::Json& probed, const char* type) {
  std::vector<core::Json> out;
  for (const auto& stream : probed.value("streams", core::Json::array())) {
    if (stream.value("codec_type", "") == type) out.push_back(stream);
  }
  return out;
}

inline void write_script(const std::filesystem::path& path, const std::string& text) {
  std::ofstream(path) << text;
  ::chmod(path.c_str(), 0755);
}

// A locator that looks in `bin` alone: neither PATH nor the usual install folders.
class ToolsIn : public runtime::ToolLocator {
 public:
  explicit ToolsIn(std::filesystem::path bin)
      : runtime::ToolLocator([bin = std::move(bin)] {
          return runtime::ToolPlaces{bin.string(), {}};
        }) {}
};

// Sets an environment variable for the life of the object.
class EnvGuard {
 public:
  EnvGuard(const char* name, const std::string& value) : m_name(name) {
    if (const char* old = std::getenv(name)) m_old = old;
    ::setenv(name, value.c_str(), 1);
  }
  ~EnvGuard() {
    if (m_old) {
      ::setenv(m_name, m_old->c_str(), 1);
    } else {
      ::unsetenv(m_name);
    }
  }
  EnvGuard(const EnvGuard&) = delete;
  EnvGuard& operator=(const EnvGuard&) = delete;

 private:
  const char* m_name;
  std::optional<std::string> m_old;
};

}  // namespace test

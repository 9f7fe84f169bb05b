#include "files/magick.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <stdlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <optional>

#include "core/file_io.hpp"
#include "core/file_write.hpp"
#include "core/folders.hpp"
#include "core/image_formats.hpp"
#include "core/image_library.hpp"
#include "core/part_files.hpp"
#include "core/path_text.hpp"
#include "core/uuid.hpp"
#include "process/command.hpp"
#include "runtime/tool_locator.hpp"

namespace files {

namespace fs = std::filesystem;

namespace {

// ImageMagick's coder for a file extension: named before the path, it fixes the output format
// whatever the name looks like.
std::optional<std::string_view> coder_for(std::string_view extension) {
  const core::ImageFormatInfo* format = core::image_format_for(extension);
  if (!format) return std::nullopt;
  return format->magick_coder;
}

// The raster formats ImageMagick is asked to read: what the library cannot (HEIC, HEIF, AVIF) and
// what it refused. Its own detection is never used: it would read a "photo.png" that holds SVG,
// MVG or MSL, and those pull in other files.
constexpr std::string_view kInputCoders[] = {"PNG", "JPEG", "GIF", "WEBP", "TIFF", "BMP", "HEIC", "AVIF"};

bool allowed_input(std::string_view coder) {
  return std::find(std::begin(kInputCoders), std::end(kInputCoders), coder) != std::end(kInputCoders);
}

// ISO media files name their kind in the "ftyp" box: HEIC and HEIF, or AVIF.
std::optional<std::string_view> iso_media_coder(std::string_view head) {
  if (head.size() < 12 || head.substr(4, 4) != "ftyp") return std::nullopt;
  std::string_view brand = head.substr(8, 4);
  if (brand == "avif" || brand == "avis") return "AVIF";
  for (std::string_view heif : {"heic", "heix", "heim", "heis", "hevc", "hevx", "mif1", "msf1"}) {
    if (brand == heif) return "HEIC";
  }
  return std::nullopt;
}

// The input coder: what the first bytes announce, else what the extension names.
std::optional<std::string_view> input_coder_for(const fs::path& source) {
  std::ifstream in(source, std::ios::binary);
  char buffer[16] = {};
  in.read(buffer, sizeof buffer);
  std::string_view head(buffer, static_cast<std::size_t>(in.gcount()));
  if (auto codec = core::sniff_image_format(head)) {
    for (const core::ImageFormatInfo& format : core::image_formats()) {
      if (format.codec == codec) return format.magick_coder;
    }
  }
  if (auto coder = iso_media_coder(head)) return coder;
  auto coder = coder_for(core::ascii_lower(core::extension_text(source).value_or("")));
  if (coder && allowed_input(*coder)) return coder;
  return std::nullopt;
}

// A policy for the child that refuses the coders which read other files, run programs or fetch
// URLs, should anything ever name them. It lives in a folder of its own made for this run.
constexpr std::string_view kPolicy = R"(<policymap>
  <policy domain="coder" rights="none" pattern="{SVG,MSVG,RSVG,MVG,MSL,TEXT,TXT,LABEL,CAPTION,PANGO,INLINE,EPHEMERAL,URL,HTTP,HTTPS,FTP,FILE,SHOW,WIN,X,VID,PS,PS2,PS3,EPS,EPI,PDF,XPS}" />
  <policy domain="delegate" rights="none" pattern="*" />
  <policy domain="path" rights="none" pattern="@*" />
</policymap>
)";

class PolicyFolder {
 public:
  static std::optional<PolicyFolder> make() {
    auto base = core::user_temp_dir();
    if (!base) return std::nullopt;
    std::string pattern = (*base / "kelto-magick-policy-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) return std::nullopt;
    PolicyFolder folder(pattern);
    if (!core::write_new_file(folder.path() / "policy.xml", kPolicy)) return std::nullopt;
    return folder;
  }
  PolicyFolder(PolicyFolder&& other) noexcept : m_path(std::exchange(other.m_path, fs::path())) {}
  PolicyFolder(const PolicyFolder&) = delete;
  PolicyFolder& operator=(const PolicyFolder&) = delete;
  PolicyFolder& operator=(PolicyFolder&&) = delete;
  ~PolicyFolder() {
    std::error_code ignored;
    if (!m_path.empty()) fs::remove_all(m_path, ignored);
  }
  const fs::path& path() const { return m_path; }

 private:
  explicit PolicyFolder(fs::path path) : m_path(std::move(path)) {}
  fs::path m_path;
};

// ImageMagick writes a source of several frames to a format of one as "{stem}-0.png",
// "{stem}-1.png", ...: every file of the temporary name's stem goes.
void remove_temporary_files(const fs::path& temporary) {
  std::string stem = temporary.stem().string();
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(temporary.parent_path(), error)) {
    if (entry.path().filename().string().starts_with(stem)) fs::remove(entry.path(), error);
  }
}

// Puts what ImageMagick wrote under `destination`. A destination that exists already is an aside
// file whose writer marks it: it is filled in place, so that it keeps its mark. Any other is
// given the file by a rename.
bool settle(const fs::path& written, const fs::path& destination) {
  core::UniqueFd target(::open(destination.c_str(), O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC));
  if (!target) return errno == ENOENT && std::rename(written.c_str(), destination.c_str()) == 0;
  auto bytes = core::read_file(written, std::size_t{1} << 31);
  return bytes && core::write_all(target.get(), *bytes);
}

}  // namespace

core::Expected<void> convert_with_magick(const fs::path& source, const fs::path& destination,
                                         std::string_view extension, runtime::ToolLocator& tools) {
  auto program = tools.find("magick");
  if (!program) return core::fail("HEIC/AVIF export on Linux requires ImageMagick (magick or convert).");
  std::string failed = fmt::format("Could not write {} with ImageMagick.", core::ascii_upper(extension));
  std::string written_extension = core::extension_text(destination).value_or("");
  auto coder = coder_for(written_extension);
  if (!coder) return core::fail(failed);
  auto input_coder = input_coder_for(source);
  if (!input_coder) return core::fail(failed);
  auto policy = PolicyFolder::make();
  if (!policy) return core::fail(failed);

  // Absolute paths: an argument can then never be taken for an option.
  std::error_code error;
  fs::path input = fs::absolute(source, error);
  if (error) return core::fail(failed);
  fs::path output = fs::absolute(destination, error);
  if (error) return core::fail(failed);
  // An aside file of its own, marked while ImageMagick writes it, so that a kill leaves only
  // what the next run's sweep takes away.
  auto marked = core::PartFile::create(
      output.parent_path() / fmt::format(".kelto-{}.part.{}", core::uuid_v4(), written_extension), 0644);
  if (!marked) return core::fail(failed);
  fs::path temporary = marked->path();

  auto child = process::hidden_command(*program)
                   .arg(fmt::format("{}:{}", *input_coder, input.string()))
                   .arg("-strip")  // the pixels only, as the library writes them
                   .arg(fmt::format("{}:{}", *coder, temporary.string()))
                   .set_env("MAGICK_CONFIGURE_PATH", policy->path().string())
                   .spawn();
  if (!child) {
    remove_temporary_files(temporary);
    return std::unexpected(child.error());
  }
  auto exit_code = child->wait();
  // The file exists from the start: only bytes in it show that ImageMagick wrote it.
  bool made = exit_code && *exit_code == 0 && fs::file_size(temporary, error) > 0 && !error;
  if (made && settle(temporary, output)) {
    remove_temporary_files(temporary);
    return {};
  }
  remove_temporary_files(temporary);
  return core::fail(failed);
}

core::Expected<void> magick_to_png(const fs::path& source, const fs::path& png) {
  return convert_with_magick(source, png, "png");
}

}  // namespace files

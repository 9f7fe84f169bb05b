#include "files/magick.hpp"

#include <fmt/format.h>

#include <cstdio>
#include <optional>

#include "core/image_formats.hpp"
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

}  // namespace

core::Expected<void> convert_with_magick(const fs::path& source, const fs::path& destination,
                                         std::string_view extension, runtime::ToolLocator& tools) {
  auto program = tools.find("magick");
  if (!program) return core::fail("HEIC/AVIF export on Linux requires ImageMagick (magick or convert).");
  std::string failed = fmt::format("Could not write {} with ImageMagick.", core::ascii_upper(extension));
  std::string written_extension = core::extension_text(destination).value_or("");
  auto coder = coder_for(written_extension);
  if (!coder) return core::fail(failed);

  // Absolute paths: an argument can then never be taken for an option.
  std::error_code error;
  fs::path input = fs::absolute(source, error);
  if (error) return core::fail(failed);
  fs::path output = fs::absolute(destination, error);
  if (error) return core::fail(failed);
  fs::path temporary = output.parent_path() / fmt::format(".kelto-magick-{}.{}", core::uuid_v4(), written_extension);

  auto child = process::hidden_command(*program)
                   .arg(input.string())
                   .arg(fmt::format("{}:{}", *coder, temporary.string()))
                   .spawn();
  if (!child) return std::unexpected(child.error());
  auto exit_code = child->wait();
  bool made = exit_code && *exit_code == 0 && fs::is_regular_file(temporary, error);
  if (made && std::rename(temporary.c_str(), output.c_str()) == 0) return {};
  fs::remove(temporary, error);
  return core::fail(failed);
}

core::Expected<void> magick_to_png(const fs::path& source, const fs::path& png) {
  return convert_with_magick(source, png, "png");
}

}  // namespace files

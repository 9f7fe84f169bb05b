/*
 * Freezes a monitor in two halves: grab_monitor takes the pixels into memory and settles the path,
 * and write_frozen_image stores them as a PNG and reads its size back. Between the two, source()
 * can already describe the file, which lets begin_capture place its overlay while another thread
 * writes. Both sides only read the GrabbedMonitor, and it must stay alive until the writing is
 * over.
 */
#include "capture/frozen_image.hpp"

#include <fcntl.h>

#include <cerrno>

#include "capture/png_files.hpp"
#include "core/file_write.hpp"
#include "core/folders.hpp"
#include "core/image_library.hpp"
#include "core/output_naming.hpp"
#include "core/page_keys.hpp"
#include "core/time_stamp.hpp"

namespace capture {

namespace {

// The frozen image lives only until its capture ends, and the overlay waits for it: stored, not
// compressed, which makes writing it and decoding it in the page little more than a copy.
constexpr int kFrozenCompression = 0;

core::Expected<void> save_pixels(const platform::ScreenPixels& pixels, const std::filesystem::path& path) {
  // The captures folder is private to the user; the file is too.
  core::UniqueFd file(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600));
  // An older file of the same name has been emptied by O_TRUNC. A symbolic link in its place makes
  // the open fail, because of O_NOFOLLOW.
  if (!file) return core::fail(core::os_error_text(errno));
  core::ensure_image_library();
  try {
    // The image borrows the pixels, which outlive the write.
    vips::VImage image = vips::VImage::new_from_memory(const_cast<std::uint8_t*>(pixels.rgba.data()),
                                                       pixels.rgba.size(), static_cast<int>(pixels.width),
                                                       static_cast<int>(pixels.height), 4, VIPS_FORMAT_UCHAR);
    // The image has four 8-bit bands, so the buffer must hold width × height × 4 bytes: 8294400
    // for 1920 × 1080. write_png catches its own libvips errors; the catch below is for making the
    // image.
    return write_png(image, file.get(), kFrozenCompression);
  } catch (const vips::VError& error) {
    return core::fail(core::image_error_text(error));
  }
}

}  // namespace

// The size is that of the grabbed pixels, while position and scale come from the monitor. No file
// is touched, so this works before or during the writing.
CaptureSource GrabbedMonitor::source() const {
  return CaptureSource{
      .path = path.string(),
      .width = pixels.width,
      .height = pixels.height,
      .monitor_x = static_cast<double>(monitor.x),
      .monitor_y = static_cast<double>(monitor.y),
      .scale_factor = monitor.scale,
  };
}

core::Expected<GrabbedMonitor> grab_monitor(platform::ScreenGrab& grab, const core::Monitor& monitor) {
  auto folder = core::captures_dir();
  if (!folder) return std::unexpected(folder.error());
  std::filesystem::path path = *folder / ("screen-" + core::local_time_stamp() + ".png");
  // Negative sizes are refused along with zero, before the screen is read.
  if (monitor.width <= 0 || monitor.height <= 0) return core::fail(core::keys::screen_size);

  auto pixels = grab.grab(platform::ScreenArea{monitor.x, monitor.y, monitor.width, monitor.height});
  if (!pixels) return std::unexpected(pixels.error());
  return GrabbedMonitor{std::move(path), std::move(*pixels), monitor};
}

core::Expected<CaptureSource> write_frozen_image(const GrabbedMonitor& grabbed) {
  std::error_code ignored;
  if (auto saved = save_pixels(grabbed.pixels, grabbed.path); !saved) {
    // The removal's own error is dropped, so that the caller hears why the save failed.
    std::filesystem::remove(grabbed.path, ignored);
    return core::fail("Could not save the screenshot: " + saved.error().message);
  }
  auto size = read_png_size(grabbed.path);
  if (!size) {
    std::filesystem::remove(grabbed.path, ignored);
    return core::fail("Invalid capture: " + size.error().message);
  }
  CaptureSource source = grabbed.source();
  // The size read from the file replaces the one taken from the pixels, so that begin_capture can
  // compare the two and refuse a mismatch.
  source.width = size->width;
  source.height = size->height;
  return source;
}

core::Expected<CaptureSource> grab_monitor_png(platform::ScreenGrab& grab, const core::Monitor& monitor) {
  auto grabbed = grab_monitor(grab, monitor);
  // Nothing has been written at this point, so there is no file to remove.
  if (!grabbed) return std::unexpected(grabbed.error());
  return write_frozen_image(*grabbed);
}

}  // namespace capture

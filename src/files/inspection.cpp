/*
 * Builds the file records in two passes. The first runs in order on the calling thread and fills
 * each record from the file's metadata; the second decodes previews for the image records on
 * worker threads, which share only an atomic counter that hands out the indices. The call returns
 * once all workers have been joined.
 */
#include "files/inspection.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <system_error>
#include <thread>

#include "core/file_kinds.hpp"
#include "core/path_text.hpp"
#include "files/preview.hpp"

namespace files {

namespace {

// Each worker holds at most one file of up to 64 MiB and its decoded pixels.
constexpr unsigned kMostPreviewThreads = 8;

bool is_regular_file(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

template <class Work>
void run_in_parallel(std::size_t count, Work work) {
  // hardware_concurrency() may return 0, which the clamp raises to 1. With 3 images and 16 cores
  // the clamp gives 8 and the minimum 3, so 3 threads start.
  unsigned threads =
      std::min<std::size_t>(count, std::clamp(std::thread::hardware_concurrency(), 1u, kMostPreviewThreads));
  if (threads <= 1) {
    for (std::size_t i = 0; i < count; ++i) work(i);
    return;
  }
  std::atomic<std::size_t> next{0};
  auto drain = [&] {
    for (std::size_t i = next++; i < count; i = next++) work(i);
  };
  // Declared after the counter and drain, so it is destroyed first: the jthreads join while what
  // they refer to still exists.
  std::vector<std::jthread> workers;
  try {
    for (unsigned t = 0; t < threads; ++t) workers.emplace_back(drain);
  } catch (const std::system_error&) {
    // No more threads to be had: the ones running take the rest, or this one does.
  }
  if (workers.empty()) drain();
}

}  // namespace

core::Expected<std::vector<core::FileInfo>> describe_files(const std::vector<std::string>& paths) {
  std::vector<core::FileInfo> records;
  for (const std::string& path : paths) {
    if (!is_regular_file(path)) continue;
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return core::fail(core::os_error_text(errno));
    core::FileInfo record;
    record.path = path;
    record.name = core::file_name_text(path).value_or("");
    record.extension = core::extension_text(path).value_or("");
    record.kind = std::string(core::file_category(record.extension));
    record.size = static_cast<std::uint64_t>(info.st_size);
    // A time before 1970 leaves the field unset.
    if (info.st_mtim.tv_sec >= 0) record.modified = static_cast<std::int64_t>(info.st_mtim.tv_sec);
    records.push_back(std::move(record));
  }

  std::vector<std::size_t> images;
  for (std::size_t i = 0; i < records.size(); ++i) {
    if (core::is_image_extension(records[i].extension)) images.push_back(i);
  }
  // Each index names a different record and the vector no longer grows, so workers write without a
  // lock.
  run_in_parallel(images.size(), [&](std::size_t k) {
    core::FileInfo& record = records[images[k]];
    if (auto preview = make_preview(record.path)) {
      record.preview = std::move(preview->data_url);
      record.width = preview->width;
      record.height = preview->height;
    }
  });
  return records;
}

}  // namespace files

#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

struct zip;
struct zip_source;

namespace documents {

// Deflates files on several threads ahead of a ZIP writer that reads them one after another, so
// that packing many page images costs little more than copying them. At most `window` files past
// the last one asked for are held compressed at once.
class DeflatedFiles {
 public:
  struct File {
    std::string deflated;  // raw Deflate at zlib's default level, no zlib header
    std::uint32_t crc = 0;
    std::uint64_t size = 0;
    std::string error;  // the system's text when the file could not be read
  };

  DeflatedFiles(std::vector<std::filesystem::path> files, unsigned threads, std::size_t window);
  ~DeflatedFiles();
  DeflatedFiles(const DeflatedFiles&) = delete;
  DeflatedFiles& operator=(const DeflatedFiles&) = delete;

  // Waits for file `index`, which is handed out once.
  std::unique_ptr<File> take(std::size_t index);
  // A ZIP source of file `index` that libzip stores as it stands, already deflated. Null when
  // libzip cannot make one.
  zip_source* source(zip* archive, std::size_t index);
  // The first read failure any source met, if any.
  std::optional<std::string> first_error() const;

 private:
  void work();

  std::vector<std::filesystem::path> m_files;
  std::size_t m_window;
  mutable std::mutex m_mutex;
  std::condition_variable m_changed;
  std::vector<std::unique_ptr<File>> m_done;
  std::vector<bool> m_ready;
  std::size_t m_next = 0;   // the next file a worker starts
  std::size_t m_front = 0;  // one past the highest file asked for
  bool m_stopping = false;
  std::optional<std::string> m_error;
  std::vector<std::thread> m_workers;
};

}  // namespace documents

/*
 * Compresses a list of files on worker threads and hands the results to libzip through a callback
 * source. Workers claim indexes in order and put each result in its slot; `take` moves the window
 * forward, waits for the slot and empties it. The mutex guards the indexes, the slots and the
 * first error, and one condition variable wakes both sides. The sources keep a plain pointer to
 * the DeflatedFiles object, so it must outlive the closing or discarding of the archive.
 */
#include "documents/deflated_files.hpp"

#include <fcntl.h>
#include <unistd.h>
#include <zip.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "core/error.hpp"

namespace documents {
namespace fs = std::filesystem;

namespace {

DeflatedFiles::File deflate_file(const fs::path& path) {
  DeflatedFiles::File out;
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    out.error = core::os_error_text(errno);
    return out;
  }
  z_stream stream{};
  // Raw Deflate (negative window bits), as a ZIP entry holds it; level and memory as libzip's own.
  if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    ::close(fd);
    out.error = "Could not start the Deflate compressor.";
    return out;
  }
  uLong crc = crc32(0L, Z_NULL, 0);
  std::vector<unsigned char> input(256 * 1024);
  unsigned char output[64 * 1024];
  for (bool finished = false; !finished;) {
    ssize_t got = ::read(fd, input.data(), input.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      out.error = core::os_error_text(errno);
      break;
    }
    // A read of zero bytes is the end of the file. That last round passes no input and tells
    // deflate to finish, so an empty file still yields a complete stream.
    finished = got == 0;
    auto length = static_cast<uInt>(got);
    crc = crc32(crc, input.data(), length);
    out.size += length;
    stream.next_in = input.data();
    stream.avail_in = length;
    int flush = finished ? Z_FINISH : Z_NO_FLUSH;
    // A full output buffer may mean that more is pending, so deflate runs again until it leaves
    // room. Only then is the input used up and free to be overwritten.
    do {
      stream.next_out = output;
      stream.avail_out = sizeof output;
      deflate(&stream, flush);
      out.deflated.append(reinterpret_cast<char*>(output), sizeof output - stream.avail_out);
    } while (stream.avail_out == 0);
  }
  deflateEnd(&stream);
  ::close(fd);
  out.crc = static_cast<std::uint32_t>(crc);
  if (!out.error.empty()) out.deflated.clear();
  return out;
}

// The state of one ZIP source: the file once taken, and the read position.
struct SourceState {
  DeflatedFiles* files;
  std::size_t index;
  std::unique_ptr<DeflatedFiles::File> file;
  std::uint64_t compressed_size = 0;
  std::size_t offset = 0;
  zip_error_t error;
};

// Takes the file on first need, whether open or stat comes first, and keeps it in the state, since
// `take` gives a file out only once.
bool ensure_taken(SourceState& state) {
  if (!state.file) {
    state.file = state.files->take(state.index);
    // Noted now because closing the source empties `deflated`, while a later stat still needs the
    // size.
    state.compressed_size = state.file->deflated.size();
  }
  if (state.file->error.empty()) return true;
  zip_error_set(&state.error, ZIP_ER_READ, 0);
  return false;
}

zip_int64_t source_callback(void* userdata, void* data, zip_uint64_t length, zip_source_cmd_t command) {
  auto* state = static_cast<SourceState*>(userdata);
  switch (command) {
    case ZIP_SOURCE_OPEN:
      state->offset = 0;
      return ensure_taken(*state) ? 0 : -1;
    case ZIP_SOURCE_READ: {
      const std::string& bytes = state->file->deflated;
      std::size_t count = std::min<std::size_t>(length, bytes.size() - state->offset);
      std::memcpy(data, bytes.data() + state->offset, count);
      state->offset += count;
      return static_cast<zip_int64_t>(count);
    }
    case ZIP_SOURCE_CLOSE:
      // The bytes are written; what a later stat asks for stays.
      std::string().swap(state->file->deflated);
      return 0;
    case ZIP_SOURCE_STAT: {
      auto* stat = ZIP_SOURCE_GET_ARGS(zip_stat_t, data, length, &state->error);
      if (!stat || !ensure_taken(*state)) return -1;
      zip_stat_init(stat);
      // Giving the method as Deflate, along with both sizes and the CRC, lets libzip copy the
      // bytes instead of compressing them again.
      stat->valid =
          ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_CRC | ZIP_STAT_COMP_METHOD | ZIP_STAT_ENCRYPTION_METHOD;
      stat->size = state->file->size;
      stat->comp_size = state->compressed_size;
      stat->crc = state->file->crc;
      stat->comp_method = ZIP_CM_DEFLATE;
      stat->encryption_method = ZIP_EM_NONE;
      return sizeof(zip_stat_t);
    }
    case ZIP_SOURCE_ERROR:
      return zip_error_to_data(&state->error, data, length);
    case ZIP_SOURCE_FREE:
      zip_error_fini(&state->error);
      delete state;
      return 0;
    case ZIP_SOURCE_SUPPORTS:
      return ZIP_SOURCE_SUPPORTS_READABLE;
    default:
      zip_error_set(&state->error, ZIP_ER_OPNOTSUPP, 0);
      return -1;
  }
}

}  // namespace

DeflatedFiles::DeflatedFiles(std::vector<fs::path> files, unsigned threads, std::size_t window)
    : m_files(std::move(files)), m_window(std::max<std::size_t>(window, 1)) {
  // The slots get their full size before the first worker starts, since workers write into them by
  // index.
  m_done.resize(m_files.size());
  m_ready.resize(m_files.size(), false);
  threads = std::max(1u, std::min<unsigned>(threads, static_cast<unsigned>(m_files.size())));
  for (unsigned n = 0; n < threads && !m_files.empty(); ++n) m_workers.emplace_back([this] { work(); });
}

DeflatedFiles::~DeflatedFiles() {
  {
    // Setting the flag under the lock keeps a worker from testing it and then missing the wake-up.
    std::lock_guard lock(m_mutex);
    m_stopping = true;
  }
  m_changed.notify_all();
  for (std::thread& worker : m_workers) worker.join();
}

void DeflatedFiles::work() {
  for (;;) {
    std::size_t index;
    {
      std::unique_lock lock(m_mutex);
      // With a window of 2 and nothing asked for yet, files 0 and 1 may start; `take(0)` sets
      // m_front to 1 and lets file 2 start.
      m_changed.wait(lock, [&] { return m_stopping || m_next >= m_files.size() || m_next < m_front + m_window; });
      if (m_stopping || m_next >= m_files.size()) return;
      index = m_next++;
    }
    auto file = std::make_unique<File>(deflate_file(m_files[index]));
    {
      std::lock_guard lock(m_mutex);
      m_done[index] = std::move(file);
      m_ready[index] = true;
    }
    m_changed.notify_all();
  }
}

std::unique_ptr<DeflatedFiles::File> DeflatedFiles::take(std::size_t index) {
  std::unique_lock lock(m_mutex);
  // The window moves before the wait: a file beyond it would otherwise never be started, and the
  // wait would never end.
  m_front = std::max(m_front, index + 1);
  m_changed.notify_all();
  m_changed.wait(lock, [&] { return m_ready[index]; });
  std::unique_ptr<File> file = std::move(m_done[index]);
  // m_ready stays true after the slot is emptied, so a second request for the same index ends here
  // instead of waiting forever.
  if (!file) file = std::make_unique<File>(File{.error = "The page was packed twice."});
  if (!file->error.empty() && !m_error) m_error = file->error;
  return file;
}

zip_source* DeflatedFiles::source(zip* archive, std::size_t index) {
  auto* state = new SourceState{this, index, nullptr};
  zip_error_init(&state->error);
  zip_source_t* source = zip_source_function(archive, source_callback, state);
  // Without a source no ZIP_SOURCE_FREE call will come, so the state is freed here.
  if (!source) {
    zip_error_fini(&state->error);
    delete state;
  }
  return source;
}

std::optional<std::string> DeflatedFiles::first_error() const {
  std::lock_guard lock(m_mutex);
  return m_error;
}

}  // namespace documents

/*
 * Fetches update files with libcurl, either an artifact streamed to its place on disk or a
 * manifest read back as text, and works out addresses beside the feed. Both fetches create a file,
 * pass its descriptor to transfer_into and rely on RemoveOnExit to delete it, unless an artifact
 * download ends well. transfer_into checks the address, sets up a curl handle and runs it. Its
 * callbacks share one Transfer, which takes the limits in and brings byte counts and the reason
 * for a refusal out.
 */
#include "update/feed_download.hpp"

#include <curl/curl.h>
#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>

#include "core/file_io.hpp"
#include "core/file_write.hpp"
#include "core/folders.hpp"
#include "core/utf8_text.hpp"
#include "core/uuid.hpp"
#include "update/artifact.hpp"
#include "update/feed_url.hpp"
#include "update/version.hpp"

namespace update {
namespace {

using Clock = std::chrono::steady_clock;
// Progress is reported at most four times a second, however often curl calls back.
constexpr auto kProgressInterval = std::chrono::milliseconds(250);
// The response headers of one transfer, redirects included; a feed's are a few hundred bytes.
constexpr std::uint64_t kMaxHeaderBytes = 65536;
constexpr std::string_view kInvalidResponse = "The update server sent an invalid response.";

// Global initialisation must be finished before a handle is made; call_once runs it for the first
// caller and makes concurrent callers wait for it.
void start_curl() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct CurlHandle {
  CURL* handle = curl_easy_init();
  ~CurlHandle() {
    if (handle) curl_easy_cleanup(handle);
  }
};

struct UrlHandle {
  CURLU* handle = curl_url();
  ~UrlHandle() {
    if (handle) curl_url_cleanup(handle);
  }
};

// The protocol a transfer may use: https anywhere, plain http only to this machine (the tests'
// feeds); anything else is refused before a connection is made.
core::Expected<std::string> allowed_protocol(std::string_view url) {
  UrlHandle parsed;
  if (!parsed.handle) return core::fail("Could not start the download: out of memory");
  // With no flags set, curl_url_set refuses text without a scheme instead of guessing one.
  if (curl_url_set(parsed.handle, CURLUPART_URL, std::string(url).c_str(), 0) != CURLUE_OK) {
    return core::fail(fmt::format("The update address is not a valid URL: {}", url));
  }
  char* scheme = nullptr;
  char* host = nullptr;
  curl_url_get(parsed.handle, CURLUPART_SCHEME, &scheme, 0);
  curl_url_get(parsed.handle, CURLUPART_HOST, &host, 0);
  std::string scheme_text = scheme ? scheme : "";
  std::string host_text = host ? host : "";
  curl_free(scheme);
  curl_free(host);
  if (scheme_text == "https") return scheme_text;
  // The host comes without its port and, for IPv6, with its brackets, hence "[::1]". An http
  // address on localhost passes with any port number.
  if (scheme_text == "http" && (host_text == "127.0.0.1" || host_text == "[::1]" || host_text == "localhost")) {
    return scheme_text;
  }
  return core::fail(fmt::format("The update address must use https: {}", url));
}

// State of a single transfer. curl holds its address as the user pointer of the callbacks, so it
// must stay in place until curl_easy_perform returns. transfer_into fills in fd, max_bytes and
// progress.
struct Transfer {
  int fd = -1;
  std::uint64_t max_bytes = 0;
  std::uint64_t written = 0;
  bool too_large = false;
  std::uint64_t announced = 0;  // the size the server gave, 0 when none
  std::uint64_t header_bytes = 0;
  bool bad_headers = false;
  std::string write_error;
  const ProgressReport* progress = nullptr;
  // The byte count last passed to the progress report; an unchanged count is not reported again.
  std::uint64_t reported = 0;
  Clock::time_point last_report{};
};

std::size_t on_data(char* data, std::size_t size, std::size_t count, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  std::size_t bytes = size * count;
  // A body of exactly max_bytes passes. With a limit of 100 and 90 written, a chunk of 10 is
  // stored, while one of 11 sets too_large and raises written to 101 without storing anything, so
  // the count can show by how much the limit was passed.
  if (transfer.written + bytes > transfer.max_bytes) {
    transfer.too_large = true;
    transfer.written += bytes;
    return 0;  // ends the transfer
  }
  if (auto written = core::write_all(transfer.fd, std::string_view(data, bytes)); !written) {
    transfer.write_error = written.error().message;
    return 0;
  }
  transfer.written += bytes;
  return bytes;
}

std::size_t on_header(char*, std::size_t size, std::size_t count, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  std::size_t bytes = size * count;
  transfer.header_bytes += bytes;
  if (transfer.header_bytes > kMaxHeaderBytes) {
    transfer.bad_headers = true;
    return 0;  // ends the transfer
  }
  return bytes;
}

// Runs on the thread that performs the transfer, so a slow report holds up the download. It counts
// the bytes already written to the file, not curl's own figures, and returns 0 because any other
// value would end the transfer.
int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto& transfer = *static_cast<Transfer*>(user);
  if (!transfer.progress || !*transfer.progress) return 0;
  auto now = Clock::now();
  if (transfer.written > transfer.reported && now - transfer.last_report >= kProgressInterval) {
    transfer.reported = transfer.written;
    transfer.last_report = now;
    (*transfer.progress)(transfer.written);
  }
  return 0;
}

// Whole seconds, rounded down: 1500 ms gives "1s".
std::string seconds_text(std::chrono::milliseconds timeout) {
  return fmt::format("{}s", std::chrono::duration_cast<std::chrono::seconds>(timeout).count());
}

// Runs one transfer of `url` into `fd`. On a refusal for size, `too_large` is set and the error
// is left to the caller.
core::Expected<void> transfer_into(std::string_view url, int fd, const DownloadLimits& limits,
                                   const ProgressReport* progress, Transfer& transfer) {
  auto protocol = allowed_protocol(url);
  if (!protocol) return std::unexpected(protocol.error());
  start_curl();
  CurlHandle curl;
  if (!curl.handle) return core::fail("Could not start the download: libcurl could not be started");
  transfer.fd = fd;
  transfer.max_bytes = limits.max_bytes;
  transfer.progress = progress;
  // Set one interval back, so that the first bytes can be reported at once instead of after 250
  // ms.
  transfer.last_report = Clock::now() - kProgressInterval;
  char error_buffer[CURL_ERROR_SIZE] = {};
  const std::string address(url);
  const std::string agent = fmt::format("Kelto/{}", running_version());
  CURL* h = curl.handle;
  curl_easy_setopt(h, CURLOPT_URL, address.c_str());
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, protocol->c_str());
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
  // Even when the first address is plain http on this machine, a redirect may lead only to https.
  curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl_easy_setopt(h, CURLOPT_MAXREDIRS, 10L);
  // Turns HTTP statuses of 400 and above into errors; otherwise the server's error page would be
  // saved as the download.
  curl_easy_setopt(h, CURLOPT_FAILONERROR, 1L);
  // Keeps libcurl from using signals for its timeouts, which would not suit a program with several
  // threads.
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_USERAGENT, agent.c_str());
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error_buffer);
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(limits.timeout.count()));
  // Bounds the whole transfer, connecting and body together, so limits for a large file must leave
  // time for all of it.
  curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>((limits.timeout + limits.slack).count()));
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, on_data);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &transfer);
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &transfer);
  // Progress calls are off by default; without this line on_progress would not run.
  curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, on_progress);
  curl_easy_setopt(h, CURLOPT_XFERINFODATA, &transfer);
  CURLcode code = curl_easy_perform(h);
  curl_off_t length = -1;
  // The length is -1 when the server gave none, which leaves announced at 0. It is read before the
  // errors are sorted out, because fetch_to_temp quotes it when a manifest is too large.
  if (curl_easy_getinfo(h, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK && length > 0) {
    transfer.announced = static_cast<std::uint64_t>(length);
  }
  if (code == CURLE_OK) return {};
  // A callback that returns 0 shows up in code merely as a write error, so the flags and
  // write_error are consulted first to tell which refusal it was.
  if (transfer.too_large) return core::fail("too large");
  // libcurl refuses a single header line past its own buffer with "Out of memory"; before any
  // byte of the body that is the server's fault, not this machine's.
  if (transfer.bad_headers || (code == CURLE_OUT_OF_MEMORY && transfer.written == 0)) {
    return core::fail(std::string(kInvalidResponse));
  }
  if (!transfer.write_error.empty()) return core::fail(transfer.write_error);
  if (code == CURLE_OPERATION_TIMEDOUT) {
    return core::fail(fmt::format("The download stalled for {}.", seconds_text(limits.timeout)));
  }
  // The buffer stays empty when libcurl has no detail to add; the general text for the code then
  // serves.
  std::string_view text = core::trim_white_space(error_buffer);
  if (!text.empty()) return core::fail(std::string(text));
  return core::fail(curl_easy_strerror(code));
}

// Removes a file when the scope ends, whatever happened.
struct RemoveOnExit {
  std::filesystem::path path;
  bool armed = true;
  ~RemoveOnExit() {
    if (armed) ::unlink(path.c_str());
  }
};

}  // namespace

// Replaces what follows the last slash: "a/b/feed.json" with "x.sig" gives "a/b/x.sig". A feed
// without a slash is kept whole as the folder.
std::string sibling_url(std::string_view feed, std::string_view name) {
  std::size_t slash = feed.rfind('/');
  std::string_view folder = slash == std::string_view::npos ? feed : feed.substr(0, slash);
  return fmt::format("{}/{}", folder, name);
}

std::optional<std::string> signature_url() {
  std::string feed = update_feed_url();
  if (feed.empty()) return std::nullopt;
  return sibling_url(feed, "kelto-update.sig");
}

core::Expected<std::string> artifact_url(std::string_view file) {
  std::string feed = update_feed_url();
  if (feed.empty()) return core::fail("No update feed is configured.");
  // An accepted name holds no slash, so the address stays in the feed's own folder.
  auto name = is_safe_artifact_name(file);
  if (!name) return core::fail("The manifest names an unsafe artifact file.");
  return sibling_url(feed, *name);
}

// Only the upper size limit is enforced here, so a shorter body also succeeds; comparing exact
// size and hash is left to verify_downloaded_update.
core::Expected<void> download_artifact(std::string_view url, const std::filesystem::path& destination,
                                       const DownloadLimits& limits, const ProgressReport& progress) {
  std::error_code error;
  if (destination.has_parent_path()) {
    std::filesystem::create_directories(destination.parent_path(), error);
    if (error) return core::fail(core::os_error_text(error.value()));
  }
  ::unlink(destination.c_str());
  // The unlink above clears a file left by an earlier attempt, so creation can start from a free
  // name. Mode 0700 lets the owner run the artifact.
  auto file = core::create_exclusive(destination, 0700);
  if (!file) return core::fail(core::os_error_text(file.error()));
  // Set up only after creation has succeeded, so a failure to create deletes nothing.
  RemoveOnExit remove{destination};
  Transfer transfer;
  if (auto done = transfer_into(url, file->get(), limits, &progress, transfer); !done) {
    if (transfer.too_large) {
      return core::fail(fmt::format("The download is larger than the {} bytes the manifest gives.", limits.max_bytes));
    }
    return done;
  }
  // Closed by hand because close can report a write error that surfaced late; the file is then
  // still removed.
  if (::close(file->release()) != 0) return core::fail(core::os_error_text(errno));
  struct stat info {};
  if (::lstat(destination.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
    return core::fail("The download produced no file.");
  }
  // Disarmed last, so that each failure above leaves no partial file behind.
  remove.armed = false;
  return {};
}

core::Expected<std::string> fetch_to_temp(std::string_view url, const DownloadLimits& limits) {
  // Process id and UUID give each call its own file, so fetches running side by side do not
  // collide.
  std::filesystem::path path =
      core::temp_dir() / fmt::format("kelto-manifest-{}-{}.json", static_cast<long>(::getpid()), core::uuid_v4());
  auto file = core::create_exclusive(path, 0600);
  if (!file) return core::fail(core::os_error_text(file.error()));
  // Stays armed to the end: the text is returned and the file goes, on success as well.
  RemoveOnExit remove{path};
  Transfer transfer;
  if (auto done = transfer_into(url, file->get(), limits, nullptr, transfer); !done) {
    if (transfer.too_large) {
      // The larger count says more: with a limit of 1000 and an announced 5000 the message gives
      // 5000, and with nothing announced it gives the bytes counted when the transfer was cut off.
      return core::fail(fmt::format("The update manifest is too large ({} bytes; limit {}).",
                                    std::max(transfer.announced, transfer.written), limits.max_bytes));
    }
    return std::unexpected(done.error());
  }
  file->reset();
  auto text = core::read_file(path, limits.max_bytes);
  if (!text) return text;
  if (!core::is_valid_utf8(*text)) return core::fail("stream did not contain valid UTF-8");
  return text;
}

}  // namespace update

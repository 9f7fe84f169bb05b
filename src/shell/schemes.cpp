// The two schemes of the web context: the page scheme serves the page files from the table in
// the executable; the asset scheme serves local files by path to our own pages, with byte ranges
// so that videos can seek.
#include <fcntl.h>
#include <gio/gunixinputstream.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "config/page_files.hpp"
#include "core/error.hpp"
#include "shell/page_origin.hpp"
#include "shell/shell_impl.hpp"

namespace shell {

namespace {

// A bounded range is read into memory; this caps one answer, the client asks again for the rest.
constexpr std::uint64_t kMaxBoundedPart = 8 * 1024 * 1024;

// Takes over `headers`: the response owns them once they are set, so a caller must not use or free
// them afterwards. The stream is different: the response holds its own reference, and each caller
// drops the one it made after this returns.
void finish(WebKitURISchemeRequest* request, GInputStream* stream, gint64 length, int status, const char* type,
            SoupMessageHeaders* headers) {
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, length);
  webkit_uri_scheme_response_set_status(response, status, nullptr);
  webkit_uri_scheme_response_set_content_type(response, type);
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
}

// The page and asset schemes are different origins, so without this header a page script could not
// read an asset it fetched. The caller owns the result until it hands it to finish, and must unref
// it on a path that does not get there.
SoupMessageHeaders* response_headers() {
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Access-Control-Allow-Origin", std::string(kPageOrigin).c_str());
  return headers;
}

void finish_bytes(WebKitURISchemeRequest* request, int status, const char* type, const void* data, std::size_t size,
                  SoupMessageHeaders* headers) {
  // The bytes are copied, so the caller's buffer may be a local that goes away on return while
  // WebKit is still reading the stream.
  GBytes* bytes = g_bytes_new(data, size);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  finish(request, stream, static_cast<gint64>(size), status, type, headers);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

// Failures carry no origin header: a page of another origin learns nothing from them.
void finish_failure(WebKitURISchemeRequest* request, int status, const std::string& text) {
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  finish_bytes(request, status, "text/plain", text.data(), text.size(), headers);
}

void on_page_request(WebKitURISchemeRequest* request, gpointer data) {
  auto* impl = static_cast<GtkShell::Impl*>(data);
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  auto answer = config::answer_page_request(impl->context.page_files, uri ? uri : "", kPageOrigin,
                                            [](const std::string& line) { g_debug("%s", line.c_str()); });
  if (!answer) {
    finish_failure(request, 404, answer.error().message);
    return;
  }
  finish_bytes(request, 200, answer->content_type.c_str(), answer->body.data(), answer->body.size(),
               response_headers());
}

// The view points into the request's own headers and must not outlive the request. A header that
// is absent gives nullopt, while one sent empty gives an empty view.
std::optional<std::string_view> request_header(WebKitURISchemeRequest* request, const char* name) {
  SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
  const char* value = headers ? soup_message_headers_get_one(headers, name) : nullptr;
  if (!value) return std::nullopt;
  return std::string_view(value);
}

std::string mime_type_of(const std::filesystem::path& path) {
  gboolean uncertain = FALSE;
  // With no data passed, the guess rests on the file name alone and the file is not read. A name
  // that yields no type falls back to plain bytes.
  char* content_type = g_content_type_guess(path.c_str(), nullptr, 0, &uncertain);
  char* mime = content_type ? g_content_type_get_mime_type(content_type) : nullptr;
  std::string type = mime ? mime : "application/octet-stream";
  g_free(mime);
  g_free(content_type);
  return type;
}

// The requester is checked before the address is even parsed, so a page that is refused cannot
// tell from the answer whether a file exists. The path is checked next, and only then is anything
// opened.
void on_asset_request(WebKitURISchemeRequest* request, gpointer) {
  WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
  const char* page = view ? webkit_web_view_get_uri(view) : nullptr;
  auto allowed = check_asset_requester(page ? std::optional<std::string_view>(page) : std::nullopt,
                                       request_header(request, "Origin"));
  if (!allowed) {
    finish_failure(request, 403, allowed.error().message);
    return;
  }
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  auto path = asset_path(uri ? uri : "");
  if (!path) {
    finish_failure(request, 403, path.error().message);
    return;
  }

  int fd = ::open(path->c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    // Saved at once, because building the message could overwrite errno. A missing file or folder
    // on the way is 404; other causes, such as lacking permission, are 403.
    int code = errno;
    finish_failure(request, code == ENOENT || code == ENOTDIR ? 404 : 403,
                   "Could not read " + path->string() + ": " + core::os_error_text(code));
    return;
  }
  // Asking the open descriptor, not the path, ensures that the type and size belong to the very
  // file being served. A folder also opens with O_RDONLY, so the type has to be tested here.
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    finish_failure(request, 404, path->string() + " is not a file.");
    return;
  }
  auto size = static_cast<std::uint64_t>(info.st_size);
  std::string type = mime_type_of(*path);
  // From here on each way out must either pass `headers` to finish or unref them, and must either
  // close `fd` or give it to a stream.
  SoupMessageHeaders* headers = response_headers();
  soup_message_headers_append(headers, "Accept-Ranges", "bytes");

  RangeAnswer range = answer_range(request_header(request, "Range"), size);
  if (range.kind == RangeAnswer::Kind::unsatisfiable) {
    ::close(fd);
    soup_message_headers_append(headers, "Content-Range", ("bytes */" + std::to_string(size)).c_str());
    finish_bytes(request, 416, "text/plain", "", 0, headers);
    return;
  }
  if (range.kind == RangeAnswer::Kind::whole) {
    soup_message_headers_append(headers, "Content-Length", std::to_string(size).c_str());
    // TRUE makes the stream the owner of the descriptor, so `fd` must not be closed here as well.
    GInputStream* stream = g_unix_input_stream_new(fd, TRUE);
    finish(request, stream, static_cast<gint64>(size), 200, type.c_str(), headers);
    g_object_unref(stream);
    return;
  }

  std::uint64_t last = range.last;
  // A range up to the last byte is streamed and needs no cap, as it takes no memory for the whole
  // part. With 1000 bytes, "bytes=100-" gives last 999 and a length of 900.
  bool to_end = last == size - 1;
  // Both ends are inclusive, hence the -1. For bytes 0 to 19999999 of a larger file, `last`
  // becomes 8388607 and the length exactly 8388608; Content-Range then tells the client where to
  // go on.
  if (!to_end && last - range.first + 1 > kMaxBoundedPart) last = range.first + kMaxBoundedPart - 1;
  std::uint64_t length = last - range.first + 1;
  soup_message_headers_append(
      headers, "Content-Range",
      ("bytes " + std::to_string(range.first) + "-" + std::to_string(last) + "/" + std::to_string(size)).c_str());
  soup_message_headers_append(headers, "Content-Length", std::to_string(length).c_str());
  if (to_end) {
    // The rest of the file streams from the offset on.
    if (::lseek(fd, static_cast<off_t>(range.first), SEEK_SET) < 0) {
      int code = errno;
      ::close(fd);
      soup_message_headers_unref(headers);
      finish_failure(request, 500, "Could not read " + path->string() + ": " + core::os_error_text(code));
      return;
    }
    GInputStream* stream = g_unix_input_stream_new(fd, TRUE);
    finish(request, stream, static_cast<gint64>(length), 206, type.c_str(), headers);
    g_object_unref(stream);
    return;
  }
  std::string part(length, '\0');
  std::size_t done = 0;
  while (done < length) {
    ssize_t n = ::pread(fd, part.data() + done, length - done, static_cast<off_t>(range.first + done));
    if (n < 0 && errno == EINTR) continue;
    // Zero means the file ended early, for example because it was shortened after its size was
    // taken. The length is already promised in the headers, so a short part becomes a 500 below.
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  ::close(fd);
  if (done != length) {
    soup_message_headers_unref(headers);
    finish_failure(request, 500, "Could not read " + path->string() + ".");
    return;
  }
  finish_bytes(request, 206, type.c_str(), part.data(), part.size(), headers);
}

}  // namespace

void GtkShell::Impl::register_schemes() {
  std::string page_scheme(kPageScheme);
  std::string asset_scheme(kAssetScheme);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(web_context);
  for (const std::string* scheme : {&page_scheme, &asset_scheme}) {
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme->c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme->c_str());
  }
  // `this` is handed over without a destroy notification, so the Impl has to stay alive as long as
  // the web context can deliver requests.
  webkit_web_context_register_uri_scheme(web_context, page_scheme.c_str(), on_page_request, this, nullptr);
  webkit_web_context_register_uri_scheme(web_context, asset_scheme.c_str(), on_asset_request, this, nullptr);
}

}  // namespace shell

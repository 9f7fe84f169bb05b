/*
 * Answers page requests from an in-memory table of Brotli-compressed files. A request address is
 * reduced to a relative path, expanded into four candidate keys, looked up by binary search,
 * decompressed in full and labelled with a content type. The lookup depends on the order the
 * constructor sets up. The candidates all begin with "/", so a table path without that slash is
 * not reached by a request.
 */
#include "config/page_files.hpp"

#include <brotli/decode.h>
#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <memory>

#include "core/encoding.hpp"

namespace config {

namespace {

bool starts_with_bytes(std::span<const std::uint8_t> bytes, std::initializer_list<std::uint8_t> signature) {
  return bytes.size() >= signature.size() && std::equal(signature.begin(), signature.end(), bytes.begin());
}

// A dot counts only in the last path segment: "/v1.2/readme" gives "", while "/a/Logo.PNG" gives
// "png".
std::string extension_of(std::string_view path) {
  std::size_t slash = path.rfind('/');
  std::size_t dot = path.rfind('.');
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return "";
  std::string extension(path.substr(dot + 1));
  // std::tolower is undefined for negative values, hence the cast of a possibly signed char first.
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return extension;
}

}  // namespace

// find() searches by halves, so the files must be sorted before the first lookup. The sort is not
// stable: with duplicate paths, which entry answers is unspecified.
PageTable::PageTable(std::vector<PageFile> files) : m_files(std::move(files)) {
  std::sort(m_files.begin(), m_files.end(), [](const PageFile& a, const PageFile& b) { return a.path < b.path; });
}

const PageFile* PageTable::find(std::string_view path) const {
  auto it = std::lower_bound(m_files.begin(), m_files.end(), path,
                             [](const PageFile& file, std::string_view key) { return file.path < key; });
  // lower_bound stops at the first path not less than the key, which may be a different one, so
  // equality is checked. The pointer refers into m_files and is good only as long as the table's
  // storage.
  return it != m_files.end() && it->path == path ? &*it : nullptr;
}

// Unpacks through a 64 KiB chunk because the final size is not known beforehand; a 150 KiB file
// needs at least three passes.
core::Expected<std::vector<std::uint8_t>> decompress_page_file(const PageFile& file) {
  std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)> decoder(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), &BrotliDecoderDestroyInstance);
  if (!decoder) return core::fail("Could not start the Brotli decoder.");
  std::vector<std::uint8_t> out;
  // The input position lives outside the loop because the decoder advances it from pass to pass;
  // the output position starts afresh with each chunk.
  std::size_t available_in = file.brotli.size();
  const std::uint8_t* next_in = file.brotli.data();
  std::array<std::uint8_t, 64 * 1024> chunk;
  while (true) {
    std::size_t available_out = chunk.size();
    std::uint8_t* next_out = chunk.data();
    auto result =
        BrotliDecoderDecompressStream(decoder.get(), &available_in, &next_in, &available_out, &next_out, nullptr);
    // Appending comes before the result is examined, since the final pass can deliver bytes
    // together with success.
    out.insert(out.end(), chunk.data(), next_out);
    if (result == BROTLI_DECODER_RESULT_SUCCESS) return out;
    if (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) continue;
    // The first call already offered the whole input, so a request for more means the stream ends
    // early.
    if (result == BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT) {
      return core::fail(fmt::format("The page file {} is cut short.", file.path));
    }
    return core::fail(fmt::format("The page file {} is damaged: {}", file.path,
                                  BrotliDecoderErrorString(BrotliDecoderGetErrorCode(decoder.get()))));
  }
}

std::string requested_page_path(std::string_view url, std::string_view origin) {
  url = url.substr(0, url.find_first_of("?#"));
  std::string_view rest;
  if (url.starts_with(origin)) rest = url.substr(origin.size());
  // An address that cannot be decoded becomes empty and so asks for "index.html".
  std::string path = core::percent_decode(rest, true).value_or(std::string());
  if (path.ends_with('/')) path.pop_back();
  if (path.empty()) return "index.html";
  if (path.starts_with('/')) path.erase(0, 1);
  return path;
}

// Expects the decompressed bytes. A PNG stored as "photo.jpg" is still sent as "image/png"; an
// extension the table lacks gives "application/octet-stream".
std::string page_content_type(std::string_view path, std::span<const std::uint8_t> bytes) {
  std::string extension = extension_of(path);
  if (extension != "svg") {
    if (starts_with_bytes(bytes, {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'})) return "image/png";
    if (starts_with_bytes(bytes, {0x00, 'a', 's', 'm'})) return "application/wasm";
    if (starts_with_bytes(bytes, {0x1f, 0x8b})) return "application/gzip";
  }
  static const std::array<std::pair<std::string_view, std::string_view>, 15> by_extension = {{
      {"html", "text/html"},
      {"js", "text/javascript"},
      {"mjs", "text/javascript"},
      {"css", "text/css"},
      {"svg", "image/svg+xml"},
      {"json", "application/json"},
      {"wasm", "application/wasm"},
      {"png", "image/png"},
      {"jpg", "image/jpeg"},
      {"jpeg", "image/jpeg"},
      {"webp", "image/webp"},
      {"ico", "image/x-icon"},
      {"woff2", "font/woff2"},
      {"woff", "font/woff"},
      {"txt", "text/plain"},
  }};
  for (auto [known, type] : by_extension) {
    if (extension == known) return std::string(type);
  }
  return "application/octet-stream";
}

core::Expected<PageResponse> answer_page_request(const PageTable& table, std::string_view url, std::string_view origin,
                                                 const std::function<void(const std::string&)>& debug) {
  std::string path = requested_page_path(url, origin);
  // For "docs" the keys are "/docs", "/docs.html", "/docs/index.html" and "/index.html", tried in
  // that order.
  const std::array<std::string, 4> candidates = {"/" + path, "/" + path + ".html", "/" + path + "/index.html",
                                                 "/index.html"};
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    const PageFile* file = table.find(candidates[i]);
    if (!file) {
      // The bound keeps candidates[i + 1] inside the array; a miss on the last key is not
      // reported.
      if (debug && i + 1 < candidates.size()) {
        debug(fmt::format("page file {} not found, trying {}", candidates[i], candidates[i + 1]));
      }
      continue;
    }
    // A file that is found but fails to decompress ends the request with its error; later
    // candidates are not tried.
    auto body = decompress_page_file(*file);
    if (!body) return std::unexpected(body.error());
    // The type follows the key that matched, not the requested path, and is worked out before the
    // body is moved away.
    std::string type = page_content_type(file->path, *body);
    return PageResponse{.path = std::string(file->path), .body = std::move(*body), .content_type = std::move(type)};
  }
  // Reached only when the table lacks even "/index.html", as an empty table does.
  return core::fail("The page is not part of this build.");
}

}  // namespace config

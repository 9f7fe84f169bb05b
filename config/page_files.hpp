#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.hpp"

namespace config {

// One file of the page build: its URL path ("/index.html") and its bytes as one Brotli stream.
struct PageFile {
  std::string_view path;
  std::span<const std::uint8_t> brotli;
};

// The page files the program carries. Entries stay compressed; each request decompresses again.
class PageTable {
 public:
  PageTable() = default;
  explicit PageTable(std::vector<PageFile> files);

  const PageFile* find(std::string_view path) const;
  const std::vector<PageFile>& files() const { return m_files; }

 private:
  std::vector<PageFile> m_files;  // sorted by path
};

// The table built into the executable (empty in a build without the page).
PageTable embedded_page_table();

core::Expected<std::vector<std::uint8_t>> decompress_page_file(const PageFile& file);

// The file name a request address asks for, before any fallback: the address cut at its first "?"
// or "#", without the origin, percent-decoded, without one trailing "/" and without the leading
// "/"; "index.html" when nothing is left. An address outside the origin asks for "index.html".
std::string requested_page_path(std::string_view url, std::string_view origin);

// By the bytes' signature (PNG, WebAssembly, gzip) except for ".svg" files, else by extension.
std::string page_content_type(std::string_view path, std::span<const std::uint8_t> bytes);

struct PageResponse {
  std::string path;  // the table key that answered
  std::vector<std::uint8_t> body;
  std::string content_type;
};

// Answers a request of the page origin: the requested path, else with ".html", else with
// "/index.html", else the page document. `debug` hears each miss.
core::Expected<PageResponse> answer_page_request(const PageTable& table, std::string_view url, std::string_view origin,
                                                 const std::function<void(const std::string&)>& debug = {});

}  // namespace config

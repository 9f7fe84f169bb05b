// Packs the page build into the executable: every file of DIST as one Brotli stream, all streams
// in one blob that the generated source includes with `.incbin`, and an index of paths, offsets
// and sizes. Either output is rewritten only when its contents change, so an unchanged page
// compiles nothing again. Streams are kept by the SHA-256 of their file in a cache beside BLOB:
// the high qualities are slow, and most files (the OCR engine) never change.
//
//   kelto-pack-page DIST QUALITY BLOB SOURCE
#include <brotli/encode.h>
#include <sodium.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Entry {
  std::string key;  // "/assets/index.js"
  fs::path file;
  fs::path kept;  // its stream in the cache
  std::string compressed;
  bool failed = false;
};

std::string read_all(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_if_changed(const fs::path& path, const std::string& contents) {
  if (fs::exists(path) && read_all(path) == contents) return;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(contents.data(), static_cast<std::streamsize>(contents.size()));
  if (!out) {
    std::fprintf(stderr, "kelto-pack-page: cannot write %s\n", path.c_str());
    std::exit(1);
  }
}

std::string sha256_hex(const std::string& data) {
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(data.data()), data.size());
  char hex[crypto_hash_sha256_BYTES * 2 + 1];
  sodium_bin2hex(hex, sizeof hex, digest, sizeof digest);
  return hex;
}

void compress(Entry& entry, int quality, const fs::path& cache) {
  std::string plain = read_all(entry.file);
  fs::path kept = cache / (sha256_hex(plain) + "-q" + std::to_string(quality) + ".br");
  entry.kept = kept;
  if (fs::exists(kept)) {
    entry.compressed = read_all(kept);
    return;
  }
  std::size_t size = BrotliEncoderMaxCompressedSize(plain.size());
  if (size == 0) size = plain.size() + 1024;
  entry.compressed.resize(size);
  // Window 2^22, as the page reader expects of every entry.
  if (!BrotliEncoderCompress(quality, 22, BROTLI_MODE_GENERIC, plain.size(),
                             reinterpret_cast<const std::uint8_t*>(plain.data()), &size,
                             reinterpret_cast<std::uint8_t*>(entry.compressed.data()))) {
    entry.failed = true;
    return;
  }
  entry.compressed.resize(size);
  fs::path partial = kept;
  partial += ".part";
  {
    std::ofstream out(partial, std::ios::binary | std::ios::trunc);
    out.write(entry.compressed.data(), static_cast<std::streamsize>(entry.compressed.size()));
  }
  std::error_code ignored;
  fs::rename(partial, kept, ignored);
}

// A C++ string literal that holds `text` byte for byte.
std::string literal(const std::string& text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c >= 0x20 && c < 0x7f && c != '?') {
      out += static_cast<char>(c);
    } else {
      char buffer[8];
      std::snprintf(buffer, sizeof buffer, "\\%03o", c);
      out += buffer;
    }
  }
  return out + "\"";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: kelto-pack-page DIST QUALITY BLOB SOURCE\n");
    return 2;
  }
  if (sodium_init() < 0) {
    std::fprintf(stderr, "kelto-pack-page: libsodium cannot start\n");
    return 1;
  }
  fs::path dist = argv[1];
  int quality = std::atoi(argv[2]);
  fs::path blob = fs::absolute(argv[3]);
  fs::path source = argv[4];
  if (!fs::is_directory(dist) || !fs::exists(dist / "index.html")) {
    std::fprintf(stderr, "kelto-pack-page: %s holds no page build (index.html is missing)\n", dist.c_str());
    return 1;
  }

  // The path goes into an assembler string as it is.
  for (unsigned char c : blob.string()) {
    if (c == '"' || c == '\\' || c < 0x20) {
      std::fprintf(stderr, "kelto-pack-page: the build folder's path %s cannot be embedded\n", blob.c_str());
      return 1;
    }
  }

  fs::path cache = blob.parent_path() / "brotli-cache";
  fs::create_directories(cache);

  std::vector<Entry> entries;
  for (const auto& item : fs::recursive_directory_iterator(dist)) {
    if (!item.is_regular_file()) continue;
    entries.push_back(Entry{.key = "/" + fs::relative(item.path(), dist).generic_string(), .file = item.path()});
  }
  std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.key < b.key; });

  // The largest files first, each on a thread of its own while threads are free.
  std::vector<Entry*> order;
  for (auto& entry : entries) order.push_back(&entry);
  std::sort(order.begin(), order.end(),
            [](const Entry* a, const Entry* b) { return fs::file_size(a->file) > fs::file_size(b->file); });
  std::size_t next = 0;
  std::size_t workers = std::max(1u, std::thread::hardware_concurrency());
  std::vector<std::thread> threads;
  std::mutex mutex;
  for (std::size_t i = 0; i < std::min(workers, order.size()); ++i) {
    threads.emplace_back([&] {
      while (true) {
        Entry* entry;
        {
          std::lock_guard lock(mutex);
          if (next == order.size()) return;
          entry = order[next++];
        }
        compress(*entry, quality, cache);
      }
    });
  }
  for (auto& thread : threads) thread.join();

  std::string blob_bytes;
  std::ostringstream index;
  for (const auto& entry : entries) {
    if (entry.failed) {
      std::fprintf(stderr, "kelto-pack-page: cannot compress %s\n", entry.file.c_str());
      return 1;
    }
    index << "      {" << literal(entry.key) << ", {kelto_page_blob + " << blob_bytes.size() << ", "
          << entry.compressed.size() << "}},\n";
    blob_bytes += entry.compressed;
  }
  if (blob_bytes.empty()) blob_bytes.push_back('\0');  // .incbin of an empty file gives no symbol size

  std::ostringstream code;
  code << "// Generated by kelto-pack-page from the page build; do not edit.\n"
       << "#include <cstdint>\n\n#include \"config/page_files.hpp\"\n\n"
       << "extern \"C\" const std::uint8_t kelto_page_blob[];\n"
       << "__asm__(\".section .rodata\\n.balign 16\\n.global kelto_page_blob\\n"
       << ".type kelto_page_blob, @object\\nkelto_page_blob:\\n.incbin \\\"" << blob.string() << "\\\"\\n"
       << ".size kelto_page_blob, .-kelto_page_blob\\n.previous\\n\");\n\n"
       << "namespace config {\n\n"
       << "PageTable embedded_page_table() {\n"
       << "  return PageTable({\n"
       << index.str() << "  });\n"
       << "}\n\n}  // namespace config\n";

  // Streams of files that left the page go.
  std::set<fs::path> used;
  for (const auto& entry : entries) used.insert(entry.kept);
  for (const auto& item : fs::directory_iterator(cache)) {
    if (!used.contains(item.path())) fs::remove(item.path());
  }

  write_if_changed(blob, blob_bytes);
  write_if_changed(source, code.str());
  return 0;
}

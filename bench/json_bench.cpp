// Parses one JSON file with the project's strict reader and writes nothing but its verdict: the
// Kelto side of bench/json-parse.
#include <cstdio>

#include "core/file_io.hpp"
#include "core/file_write.hpp"
#include "core/json.hpp"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: kelto-json-parse FILE\n");
    return 2;
  }
  auto text = core::read_file(argv[1], std::size_t{1} << 30);
  if (!text) {
    std::fprintf(stderr, "%s\n", text.error().message.c_str());
    return 2;
  }
  auto parsed = core::parse_json(*text);
  if (!parsed) {
    std::fprintf(stderr, "%s\n", parsed.error().message.c_str());
    return 1;
  }
  return 0;
}

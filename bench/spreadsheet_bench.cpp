// The spreadsheet side of bench/spreadsheet-compare: one workbook to Markdown, as the "convert"
// action does it. Usage: kelto-spreadsheet-markdown SOURCE OUTPUT-FOLDER
#include <cstdio>

#include "documents/spreadsheet/spreadsheet_markdown.hpp"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: kelto-spreadsheet-markdown SOURCE OUTPUT-FOLDER\n");
    return 2;
  }
  auto written = documents::spreadsheet::spreadsheet_to_markdown(argv[1], std::filesystem::path(argv[2]));
  if (!written) {
    std::fprintf(stderr, "%s\n", written.error().message.c_str());
    return 1;
  }
  std::printf("%s\n", written->c_str());
  return 0;
}

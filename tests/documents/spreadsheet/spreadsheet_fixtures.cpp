// Writes the shared sample workbook for the whole-program tests: spreadsheet_fixtures FORMAT PATH,
// FORMAT one of xlsx, ods, xls, xlsb.
#include <cstdio>
#include <string_view>

#include "documents/spreadsheet/workbook_writers.hpp"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: spreadsheet_fixtures xlsx|ods|xls|xlsb PATH\n");
    return 2;
  }
  std::string_view format = argv[1];
  auto sheets = test::sheets::sample_workbook();
  if (format == "xlsx") {
    test::sheets::write_xlsx(argv[2], sheets);
  } else if (format == "ods") {
    test::sheets::write_ods(argv[2], sheets);
  } else if (format == "xls") {
    test::sheets::write_xls(argv[2], sheets);
  } else if (format == "xlsb") {
    test::sheets::write_xlsb(argv[2], sheets);
  } else {
    std::fprintf(stderr, "unknown format %s\n", argv[1]);
    return 2;
  }
  return 0;
}

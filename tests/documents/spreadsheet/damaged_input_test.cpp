// Damaged workbooks of every format end in a value or a clear error, never in a crash or a read
// outside the data (the sanitizer build runs these too).
#include <gtest/gtest.h>

#include <fstream>

#include "documents/spreadsheet/spreadsheet_markdown.hpp"
#include "documents/spreadsheet/workbook_writers.hpp"
#include "documents/spreadsheet/xls_reader.hpp"
#include "documents/spreadsheet/zip_archive.hpp"
#include "support/temp_dir.hpp"

namespace documents::spreadsheet {
namespace {

namespace fs = std::filesystem;
using namespace test::sheets;

// Takes the workbook by value, so it is destroyed by the time the caller goes on. Passing means
// one of three outcomes: opening failed with a message, rendering failed with a message, or
// Markdown came out. The content of that Markdown is not checked, since damage may leave a
// readable workbook.
void expect_value_or_error(core::Expected<std::unique_ptr<Workbook>> workbook) {
  if (!workbook) {
    EXPECT_FALSE(workbook.error().message.empty());
    return;
  }
  // Opening alone is not enough: rendering makes the reader go through the sheets too, so damage
  // that opening did not notice is met here.
  auto markdown = workbook_markdown(**workbook);
  if (!markdown) {
    EXPECT_FALSE(markdown.error().message.empty());
  }
}

TEST(DamagedXls, EveryChangedOrCutWorkbookStreamIsHandled) {
  // The low sst_record_limit is there to spread the shared strings over several records, so that
  // the damage also hits the places where they continue.
  std::string stream = xls_workbook_stream(sample_workbook(), {.sst_record_limit = 24});
  // Every third offset below 1200 is tried, at most 400 of them, each once as a changed byte and
  // once as a cut. At offset 0 the cut leaves an empty stream. XOR with a nonzero mask always
  // alters the byte, so no turn tests the intact stream by accident.
  for (std::size_t at = 0; at < 1200 && at < stream.size(); at += 3) {
    std::string changed = stream;
    changed[at] = static_cast<char>(changed[at] ^ 0xA5);
    expect_value_or_error(open_xls_bytes(compound_file({{"Workbook", changed}})));
    expect_value_or_error(open_xls_bytes(compound_file({{"Workbook", stream.substr(0, at)}})));
  }
}

TEST(DamagedXls, EveryChangedByteOfTheContainerIsHandled) {
  std::string file = compound_file({{"Workbook", xls_workbook_stream(sample_workbook())}});
  // Covers the first 1536 bytes, three blocks of 512, where the container keeps its own
  // structures. The loop does not look at the file's size, so the sample workbook must stay large
  // enough to give at least that many bytes.
  for (std::size_t at = 0; at < 1536; ++at) {
    std::string changed = file;
    changed[at] = static_cast<char>(changed[at] ^ 0xFF);
    expect_value_or_error(open_xls_bytes(changed));
  }
}

// Rewrites the archive at `path` with the entry `name` cut to each length in turn.
void check_cut_entries(const fs::path& path, const std::string& name, WorkbookOpener open) {
  auto archive = ZipArchive::open(path);
  ASSERT_TRUE(archive);
  // One list of entry names serves all the zipped formats, and those the archive lacks are passed
  // over. An entry used by a new format has to be added here, otherwise it is missing from the
  // rewritten archives. Reads are capped at 1 MiB.
  std::vector<std::pair<std::string, std::string>> entries;
  for (std::string entry :
       {"[Content_Types].xml", "_rels/.rels", "xl/workbook.xml", "xl/workbook.bin", "xl/_rels/workbook.xml.rels",
        "xl/_rels/workbook.bin.rels", "xl/sharedStrings.xml", "xl/sharedStrings.bin", "xl/worksheets/sheet1.xml",
        "xl/worksheets/sheet1.bin", "mimetype", "META-INF/manifest.xml", "content.xml"}) {
    if (archive->contains(entry)) entries.push_back({entry, *archive->read_entry(entry, 1 << 20)});
  }
  std::size_t index = 0;
  while (index < entries.size() && entries[index].first != name) ++index;
  // Fails when the entry to cut is not among those collected, for instance after a spelling
  // mistake in a case. Without it the indexing below would run past the end.
  ASSERT_LT(index, entries.size()) << name;
  // The full content is kept aside because the loop overwrites this entry with shorter and shorter
  // or longer cuts, and each cut must start from the whole.
  std::string whole = entries[index].second;
  test::TempDir dir;
  // The step grows with the size, so an entry is tried at no more than 150 lengths: 3000 bytes
  // give a step of 21 and 143 cuts. Length 0 is included and the full length is not.
  for (std::size_t length = 0; length < whole.size(); length += 1 + whole.size() / 150) {
    entries[index].second = whole.substr(0, length);
    // The original extension is kept, so the opener sees the same kind of file name as for the
    // intact book. The path is reused in each turn, which works because the previous workbook is
    // already destroyed.
    fs::path cut = dir.path() / ("cut" + path.extension().string());
    write_zip(cut, entries);
    expect_value_or_error(open(cut));
  }
}

// Pairs a writer with the one entry to damage. The entry name must be one that check_cut_entries
// collects, and the writer must really produce it.
struct CutCase {
  std::string name;
  std::string extension;
  void (*write)(const fs::path&, const std::vector<TestSheet>&);
  std::string entry;
};

class DamagedArchive : public testing::TestWithParam<CutCase> {};

TEST_P(DamagedArchive, EveryCutPartIsHandled) {
  test::TempDir dir;
  fs::path path = dir.path() / ("book." + GetParam().extension);
  GetParam().write(path, sample_workbook());
  check_cut_entries(path, GetParam().entry, open_workbook);
}

INSTANTIATE_TEST_SUITE_P(Parts, DamagedArchive,
                         testing::Values(CutCase{"XlsxWorkbook", "xlsx", write_xlsx, "xl/workbook.xml"},
                                         CutCase{"XlsxRelationships", "xlsx", write_xlsx, "xl/_rels/workbook.xml.rels"},
                                         CutCase{"XlsxStrings", "xlsx", write_xlsx, "xl/sharedStrings.xml"},
                                         CutCase{"XlsxSheet", "xlsx", write_xlsx, "xl/worksheets/sheet1.xml"},
                                         CutCase{"XlsbWorkbook", "xlsb", write_xlsb, "xl/workbook.bin"},
                                         CutCase{"XlsbStrings", "xlsb", write_xlsb, "xl/sharedStrings.bin"},
                                         CutCase{"XlsbSheet", "xlsb", write_xlsb, "xl/worksheets/sheet1.bin"},
                                         CutCase{"OdsContent", "ods", write_ods, "content.xml"}),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace documents::spreadsheet

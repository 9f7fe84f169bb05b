#include "documents/spreadsheet/compound_file.hpp"

#include <gtest/gtest.h>

#include "documents/spreadsheet/workbook_writers.hpp"

namespace documents::spreadsheet {
namespace {

TEST(CompoundFile, ReadsStreamsByNameWithoutRegardToCase) {
  // One stream in regular sectors, two in the mini stream (under 4096 bytes).
  std::string big(5000, 'x'), other(900, 'y'), tiny = "abc";
  big[4999] = 'z';
  other[899] = 'w';
  auto file = CompoundFile::parse(test::sheets::compound_file({{"Workbook", big}, {"Other", other}, {"Tiny", tiny}}));
  ASSERT_TRUE(file) << file.error().message;
  auto stream = file->read_stream("WORKBOOK");
  ASSERT_TRUE(stream && *stream);
  EXPECT_EQ(**stream, big);
  auto second = file->read_stream("Other");
  ASSERT_TRUE(second && *second);
  EXPECT_EQ(**second, other);
  auto third = file->read_stream("tiny");
  ASSERT_TRUE(third && *third);
  EXPECT_EQ(**third, tiny);
  auto missing = file->read_stream("Book");
  ASSERT_TRUE(missing);
  EXPECT_FALSE(*missing);
}

struct DamageCase {
  std::string name;
  std::size_t offset;  // into the file
  std::string bytes;
  std::string error;
};

class DamagedCompoundFile : public testing::TestWithParam<DamageCase> {};

TEST_P(DamagedCompoundFile, IsRefusedWithATextThatNamesTheFault) {
  std::string data = test::sheets::compound_file({{"Workbook", std::string(5000, 'x')}});
  data.replace(GetParam().offset, GetParam().bytes.size(), GetParam().bytes);
  auto file = CompoundFile::parse(data);
  if (file) {
    auto stream = file->read_stream("Workbook");
    ASSERT_FALSE(stream);
    EXPECT_EQ(stream.error().message, GetParam().error);
  } else {
    EXPECT_EQ(file.error().message, GetParam().error);
  }
}

// The test file: header, one FAT sector (sector 0), one directory sector (1), the stream from 2.
INSTANTIATE_TEST_SUITE_P(
    Faults, DamagedCompoundFile,
    testing::Values(DamageCase{"NoSignature", 0, "PK", "Cannot detect file format"},
                    DamageCase{"SectorSize", 30, std::string("\x07\x00", 2),
                               "The compound file is damaged: unknown sector size"},
                    // The stream's chain ends after two of its ten sectors.
                    DamageCase{"ChainEndsEarly", 512 + 3 * 4, std::string("\xFE\xFF\xFF\xFF", 4),
                               "The compound file is damaged: a sector chain ends early"},
                    // The directory sector's FAT entry points at itself: without a size, only the
                    // length of the FAT ends the walk.
                    DamageCase{"DirectoryLoops", 512 + 1 * 4, std::string("\x01\x00\x00\x00", 4),
                               "The compound file is damaged: the directory chain is broken"},
                    DamageCase{"ChainLeavesTheFile", 512 + 2 * 4, std::string("\x00\x01\x00\x00", 4),
                               "The compound file is damaged: a sector chain ends early"},
                    DamageCase{"DirectoryOutside", 48, std::string("\x50\x00\x00\x00", 4),
                               "The compound file is damaged: a directory sector lies outside the file"}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace documents::spreadsheet

/*
 * Checks reading a file up to a size cap and turning a failed write into a message. The caller
 * passes the key to use when the cap is exceeded, while other failures give a fixed key or the
 * system's text.
 */
#include "core/file_io.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>

#include "support/temp_dir.hpp"

namespace core {
namespace {

namespace fs = std::filesystem;

// The cap is inclusive: ten bytes pass with caps of 11 and 10 and are refused with 9, and then the
// caller's key comes back unchanged.
TEST(ReadFileCapped, TakesExactlyTheCapAndRefusesOneByteMore) {
  test::TempDir dir;
  std::ofstream(dir.path() / "size10.txt") << "0123456789";
  EXPECT_EQ(core::read_file_capped(dir.path() / "size10.txt", 11, "errTooLarge").value(), "0123456789");
  EXPECT_EQ(core::read_file_capped(dir.path() / "size10.txt", 10, "errTooLarge").value(), "0123456789");
  auto refused = core::read_file_capped(dir.path() / "size10.txt", 9, "errTextTooLarge");
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().message, "errTextTooLarge");
}

// /dev/zero never ends, so the type has to decide and not the size. A missing file is a different
// failure and keeps the system text.
TEST(ReadFileCapped, RefusesWhatIsNotARegularFile) {
  test::TempDir dir;
  EXPECT_EQ(core::read_file_capped(dir.path(), 100, "k").error().message, "errNotAFile");
  EXPECT_EQ(core::read_file_capped("/dev/zero", 100, "k").error().message, "errNotAFile");
  EXPECT_EQ(core::read_file_capped(dir.path() / "missing", 100, "k").error().message,
            "No such file or directory (os error 2)");
}

TEST(WriteErrorMessage, NamesADeniedWriteByItsKey) {
  // A denied write returns only a key, so the path goes to stderr instead; the capture must start
  // before both calls.
  testing::internal::CaptureStderr();
  EXPECT_EQ(core::write_error_message("/x/a.jpg", EACCES), "errWriteDenied");
  EXPECT_EQ(core::write_error_message("/x/b.jpg", EPERM), "errWriteDenied");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "cannot write to /x/a.jpg\ncannot write to /x/b.jpg\n");
}

TEST(WriteErrorMessage, GivesOtherFailuresWithTheSystemText) {
  EXPECT_EQ(core::write_error_message("/x/a.jpg", ENOSPC),
            "Could not write /x/a.jpg: No space left on device (os error 28)");
  EXPECT_EQ(core::write_error_message("/x/a.jpg", EROFS),
            "Could not write /x/a.jpg: Read-only file system (os error 30)");
}

}  // namespace
}  // namespace core

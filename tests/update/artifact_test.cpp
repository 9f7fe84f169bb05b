/*
 * Checks the rules for an artifact's file name, the SHA-256 of a file's content, and the check
 * that a downloaded file still is the one described. The name rules run on plain strings. The
 * other tests share a fixture that writes a small file of known content into a folder of its own,
 * so size and digest are known beforehand. Refusals are compared by their whole message, so a
 * change of wording fails here too.
 */
#include "update/artifact.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support/temp_dir.hpp"
#include "support/test_home.hpp"

namespace update {
namespace {

TEST(IsSafeArtifactName, AllowsOnlyPlainPortableNames) {
  struct Row {
    std::string name;
    bool safe;
  };
  // The longest name allowed has 200 bytes: 196 + 4 passes, 197 + 4 does not. Windows device names
  // are refused whatever their case or extension, and the name ends at the first dot, as
  // "aux.tar.gz" shows. Only a whole match counts, so COM0, COM10 and AUX_1 pass.
  const Row rows[] = {
      {"Setup-0.2.0_x64.exe", true},
      {"Kelto-0.2.0-setup.run", true},
      {".hidden", true},
      {std::string(196, 'a') + ".run", true},
      {std::string(197, 'a') + ".run", false},
      {"", false},
      {"setup.exe ", false},
      {" setup.exe", false},
      {".", false},
      {"..", false},
      {"dir/setup.exe", false},
      {"dir\\setup.exe", false},
      {"C:setup.exe", false},
      {"setup.exe.", false},
      {"set up.exe", false},
      {"s\xc3\xa9tup.exe", false},
      {"setup\n.exe", false},
      {"CON.exe", false},
      {"con", false},
      {"Lpt9.msi", false},
      {"aux.tar.gz", false},
      {"nul", false},
      {"COM1", false},
      {"CONSOLE.exe", true},
      {"COM0.exe", true},
      {"COM10.exe", true},
      {"AUX_1.exe", true},
  };
  for (const Row& row : rows) {
    auto result = is_safe_artifact_name(row.name);
    EXPECT_EQ(result.has_value(), row.safe) << row.name;
    if (result) {
      EXPECT_EQ(*result, row.name);
    }
  }
}

// SHA-256 of "kelto" and of nothing at all.
constexpr std::string_view kKeltoDigest = "edbc97fb8b7394617bd221d7598735f24f9e62515bd3bb8e33b2c624e2b560e9";
constexpr std::string_view kEmptyDigest = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";

class DownloadedUpdate : public ::testing::Test {
 protected:
  // Must stay above `file`, whose initializer reads it: members are built in the order they are
  // declared.
  test::TempDir dir;
  std::filesystem::path file = dir.path() / "Kelto-0.2.0-setup.run";
  void SetUp() override { test::write_text(file, "kelto"); }
};

TEST_F(DownloadedUpdate, Sha256OfTheContentAndOfAnEmptyFile) {
  EXPECT_EQ(sha256_file_hex(file), kKeltoDigest);
  test::write_text(dir.path() / "empty", "");
  EXPECT_EQ(sha256_file_hex(dir.path() / "empty"), kEmptyDigest);
  EXPECT_EQ(sha256_file_hex(dir.path() / "missing").error().message, "No such file or directory (os error 2)");
}

TEST_F(DownloadedUpdate, Sha256OverManyBlocks) {
  // 300,000 bytes: two whole blocks and a part, checked against sha256sum.
  std::string content;
  // The letters repeat every 26 bytes, which divides no power of two, so blocks of such a size
  // differ and a repeated or swapped one would change the digest.
  for (int i = 0; i < 300000; ++i) content += static_cast<char>('a' + i % 26);
  test::write_text(file, content);
  std::string command = "sha256sum '" + file.string() + "' > '" + (dir.path() / "sum").string() + "'";
  // The shell creates "sum" even when the tool cannot run, so the exit status has to be checked
  // before the file is read.
  ASSERT_EQ(std::system(command.c_str()), 0);
  EXPECT_EQ(sha256_file_hex(file), test::slurp(dir.path() / "sum").substr(0, 64));
}

TEST_F(DownloadedUpdate, VerifiesSizeAndDigestInEitherCase) {
  std::string upper(kKeltoDigest);
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_TRUE(verify_downloaded_update(file, 5, kKeltoDigest));
  EXPECT_TRUE(verify_downloaded_update(file, 5, upper));
}

TEST_F(DownloadedUpdate, RefusesAnythingButTheDescribedFile) {
  std::filesystem::create_directory(dir.path() / "folder");
  std::filesystem::create_symlink(file, dir.path() / "link");
  // Nothing writes to this pipe, so a plain blocking open for reading would hang the test.
  ASSERT_EQ(::mkfifo((dir.path() / "pipe").c_str(), 0600), 0);
  const std::string not_regular = "The downloaded update is not a regular file.";
  struct Row {
    std::string name;
    std::filesystem::path path;
    std::uint64_t size;
    std::string digest;
    std::string error;
  };
  // The link leads to the right content, so it is refused for being a link. The size row has the
  // right digest and the digest rows the right size, so one check alone can refuse each.
  const Row rows[] = {
      {"a missing file", dir.path() / "missing", 5, std::string(kKeltoDigest),
       "No such file or directory (os error 2)"},
      {"a folder", dir.path() / "folder", 5, std::string(kKeltoDigest), not_regular},
      {"a link to the right file", dir.path() / "link", 5, std::string(kKeltoDigest), not_regular},
      {"a pipe", dir.path() / "pipe", 5, std::string(kKeltoDigest), not_regular},
      {"one byte short", file, 6, std::string(kKeltoDigest),
       "The downloaded update changed size: expected 6 bytes, found 5."},
      {"other content", file, 5, std::string(kEmptyDigest),
       "The downloaded update changed after verification: expected " + std::string(kEmptyDigest) + ", found " +
           std::string(kKeltoDigest) + "."},
      {"a digest one digit short", file, 5, std::string(kKeltoDigest.substr(1)),
       "The downloaded update changed after verification: expected " + std::string(kKeltoDigest.substr(1)) +
           ", found " + std::string(kKeltoDigest) + "."},
  };
  for (const Row& row : rows) {
    auto result = verify_downloaded_update(row.path, row.size, row.digest);
    // Stops here on a success, because error() may be read only from a failed result.
    ASSERT_FALSE(result) << row.name;
    EXPECT_EQ(result.error().message, row.error) << row.name;
  }
}

}  // namespace
}  // namespace update

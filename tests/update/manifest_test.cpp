/*
 * Checks which manifest texts are accepted, which fault is reported for the others, and how an
 * accepted manifest becomes an update status for this platform. Two small builders write the JSON,
 * one for a single artifact and one for the whole text, so a row spells out just the part it is
 * about. The status tests send their text through the real parser first and hand the result to
 * build_update_status.
 */
#include "update/manifest.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "support/test_home.hpp"

namespace update {
namespace {

const std::string kDigest(64, 'a');
// Set before main runs, so front() relies on a list that is not empty ahead of the test that
// checks its size.
const std::string kOurs = platform_artifact_keys().front();

// `size` is text placed without quotes, so a row can write any number. Nothing is escaped: the
// caller supplies JSON escapes itself. Doubled braces stand for single ones.
std::string artifact(std::string_view file, std::string_view size, std::string_view sha256) {
  return fmt::format(R"({{"file":"{}","sha256":"{}","size":{}}})", file, sha256, size);
}

// `artifacts` goes between the braces of the map as ready "key":{...} pairs; an empty text gives
// an empty map.
std::string manifest(std::string_view version, std::string_view schema, std::string_view artifacts) {
  return fmt::format(R"({{"schema":{},"version":"{}","date":"2026-12-01","notes":"Fixes.","artifacts":{{{}}}}})",
                     schema, version, artifacts);
}

TEST(PlatformArtifactKeys, NameLinuxAndTheMachine) {
  ASSERT_EQ(platform_artifact_keys().size(), 1u);
#if defined(__x86_64__)
  EXPECT_EQ(kOurs, "linux-x86_64");
#elif defined(__aarch64__)
  EXPECT_EQ(kOurs, "linux-aarch64");
#endif
}

TEST(ParseReleaseManifest, RefusesWhatThisBuildCannotUseWithTheFirstFault) {
  const std::string good = artifact("Kelto-0.2.0-setup.run", "10", kDigest);
  struct Row {
    std::string name;
    std::string text;
    std::string error;
  };
  // The version is tested first, then the schema, then the artifacts in the order of their keys:
  // "aa" is reported although "zz" is written before it and is faulty too. A fault in another
  // platform's artifact refuses the whole manifest, even when the one for this platform is good.
  // The blank version is made of JSON escapes for a tab and a no-break space.
  const Row rows[] = {
      {"schema 2", manifest("0.2.0", "2", ""), "Manifest schema 2 is not supported by this build (expected 1)."},
      {"a blank version is tested before the schema", manifest(" \\t\\u00a0", "2", ""),
       "The manifest carries no version."},
      {"an unsafe name under any key", manifest("0.2.0", "1", "\"windows\":" + artifact("../x.exe", "1", kDigest)),
       "The manifest names an unsafe artifact file."},
      {"another platform's size 0",
       manifest("0.2.0", "1", fmt::format(R"("{}":{},"macos":{})", kOurs, good, artifact("m.dmg", "0", kDigest))),
       "m.dmg has no usable size."},
      {"the key sorting first is reported",
       manifest("0.2.0", "1",
                fmt::format(R"("zz":{},"aa":{})", artifact("z.run", "0", kDigest), artifact("a.run", "1", "12"))),
       "a.run has no usable SHA256."},
      {"a digest of 63 digits", manifest("0.2.0", "1", "\"x\":" + artifact("x.run", "1", std::string(63, 'a'))),
       "x.run has no usable SHA256."},
      {"a digest with a non-hex digit",
       manifest("0.2.0", "1", "\"x\":" + artifact("x.run", "1", std::string(63, 'a') + "g")),
       "x.run has no usable SHA256."},
      {"a reader fault", manifest("0.2.0", "-1", ""),
       "Malformed manifest: invalid value: integer `-1`, expected u32 at line 1 column 12"},
  };
  for (const Row& row : rows) {
    auto parsed = parse_release_manifest(row.text);
    ASSERT_FALSE(parsed) << row.name;
    EXPECT_EQ(parsed.error().message, row.error) << row.name;
  }
}

TEST(ParseReleaseManifest, KeepsEveryValueAsWritten) {
  std::string upper(64, 'A');
  auto parsed =
      parse_release_manifest(manifest(" 0.2.0 ", "1", fmt::format(R"("{}":{})", kOurs, artifact("K.run", "7", upper))));
  ASSERT_TRUE(parsed) << parsed.error().message;
  // Blanks matter only for the test that a version is there; the value itself is not trimmed, and
  // the digest keeps its upper case.
  EXPECT_EQ(parsed->version, " 0.2.0 ");
  EXPECT_EQ(parsed->artifacts.at(kOurs).sha256, upper);
}

class BuildUpdateStatus : public ::testing::Test {
 protected:
  test::TestHome home;

  static ReleaseManifest parsed(std::string_view version, std::string_view artifacts) {
    // EXPECT, since gtest's ASSERT works only in functions that return void.
    auto manifest_value = parse_release_manifest(manifest(version, "1", artifacts));
    EXPECT_TRUE(manifest_value) << manifest_value.error().message;
    return *manifest_value;
  }
};

TEST_F(BuildUpdateStatus, ChoosesTheStateAndCarriesTheArtifact) {
  ::setenv("KELTO_UPDATE_URL", "http://127.0.0.1:9/feed/kelto-update.json", 1);
  std::string upper(64, 'B');
  const std::string ours = fmt::format(R"("{}":{})", kOurs, artifact("Kelto-0.2.0-setup.run", "4096", upper));
  struct Row {
    std::string version;
    std::string artifacts;
    std::string state;
    bool carries_artifact;
    std::string message;
  };
  // The running version is 0.1.16. The same version is "current" and still carries its artifact. A
  // newer release without an artifact for this platform is "unavailable", while an older one
  // without any is plainly "current" with no message. Keys are compared with their case:
  // "Linux-..." does not match "linux-...".
  const Row rows[] = {
      {"0.2.0", ours, "available", true, ""},
      {"0.1.16", ours, "current", true, ""},
      {"0.2.0", "", "unavailable", false, fmt::format("Release 0.2.0 has no artifact for this platform ({}).", kOurs)},
      {"0.2.0", fmt::format(R"("L{}":{})", kOurs.substr(1), artifact("a.run", "1", upper)), "unavailable", false,
       fmt::format("Release 0.2.0 has no artifact for this platform ({}).", kOurs)},
      {"0.1.0", "", "current", false, ""},
  };
  for (const Row& row : rows) {
    UpdateStatus status = build_update_status(parsed(row.version, row.artifacts), std::nullopt, true);
    EXPECT_EQ(status.state, row.state) << row.version;
    EXPECT_EQ(status.message, row.message) << row.version;
    EXPECT_EQ(status.current_version, "0.1.16");
    EXPECT_EQ(status.available_version, row.version);
    EXPECT_EQ(status.notes, "Fixes.");
    EXPECT_EQ(status.date, "2026-12-01");
    EXPECT_EQ(status.path, std::nullopt);
    EXPECT_EQ(status.feed_url, "http://127.0.0.1:9/feed/kelto-update.json");
    EXPECT_TRUE(status.is_signed);
    if (row.carries_artifact) {
      EXPECT_EQ(status.file_name, "Kelto-0.2.0-setup.run");
      EXPECT_EQ(status.size, 4096u);
      EXPECT_EQ(status.sha256, upper);
      EXPECT_EQ(status.artifact_key, kOurs);
    } else {
      // Without a matching artifact the four fields stay empty or 0, so nothing of another
      // platform's file gets through.
      EXPECT_EQ(status.file_name, "");
      EXPECT_EQ(status.size, 0u);
      EXPECT_EQ(status.sha256, "");
      EXPECT_EQ(status.artifact_key, "");
    }
  }
}

TEST_F(BuildUpdateStatus, GivesThePathAsValidText) {
  ReleaseManifest release = parsed("0.2.0", "");
  EXPECT_EQ(build_update_status(release, std::filesystem::path("/tmp/u/K.run"), false).path, "/tmp/u/K.run");
  // Each byte that is not valid UTF-8 becomes one U+FFFD, written EF BF BD: FF and FE give two,
  // and the C3 with no continuation byte gives one.
  EXPECT_EQ(build_update_status(release, std::filesystem::path("/tmp/\xff\xfe/K\xc3.run"), false).path,
            "/tmp/\xEF\xBF\xBD\xEF\xBF\xBD/K\xEF\xBF\xBD.run");
  EXPECT_FALSE(build_update_status(release, std::nullopt, false).is_signed);
}

}  // namespace
}  // namespace update

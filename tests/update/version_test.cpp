/*
 * Checks how version texts are split into numbers and pre-release identifiers, and how two texts
 * are ranked. compare_versions(a, b) is true only when a is newer, so equal versions give false
 * both ways.
 */
#include "update/version.hpp"

#include <gtest/gtest.h>

namespace update {
namespace {

// Empty or non-numeric parts count as 0, and so does 2^64, which no longer fits, while 2^64 - 1 is
// kept. The build text is cut off before a dash is looked for, so "+build-7" gives no pre-release.
// Only the first dash splits: "x-y" stays whole.
TEST(ParseVersion, ReadsOddTextsLeniently) {
  struct Row {
    std::string_view text;
    ParsedVersion parsed;
  };
  using Ids = std::vector<std::string>;
  for (const Row& row : {
           Row{"1..x.3", {{1, 0, 0, 3}, std::nullopt}},
           Row{" \u00a0vv1.2+build-7", {{1, 2}, std::nullopt}},
           Row{"V0.1.17", {{0, 1, 17}, std::nullopt}},
           Row{"1.2.3-", {{1, 2, 3}, std::nullopt}},
           Row{"1.2-rc..x-y", {{1, 2}, Ids{"rc", "", "x-y"}}},
           Row{"18446744073709551616.18446744073709551615", {{0, 18446744073709551615u}, std::nullopt}},
           Row{"", {{0}, std::nullopt}},
       }) {
    EXPECT_EQ(parse_version(row.text), row.parsed) << row.text;
  }
}

TEST(CompareVersions, OrdersReleasesAndPreReleasesOneWay) {
  // Oldest first; the texts of one row are equal to each other.
  const std::vector<std::vector<std::string_view>> order = {
      {"0.1.15"},
      {"0.1.16-beta"},
      {"0.1.16", "v0.1.16", "0.1.16+7", "0.1.16.0", "0.1.16-"},
      {"0.1.16.1"},
      {"v0.1.17-rc.1"},
      {"0.1.17", "V0.1.17"},
      {"0.2"},
      {"1.0.0-2", "1.0.0-02"},
      {"1.0.0-a"},
      {"1.0.0-alpha"},
      {"1.0.0-alpha.1"},
      {"1.0.0-alpha.beta"},
      {"1.0.0-beta"},
      {"1.0.0-beta.2"},
      {"1.0.0-beta.11"},
      {"1.0.0-rc.1"},
      {"1", "1.0.0", "1.0.0.0", "v1.0.0+exp.sha.5114f85"},
      {"1.2.3-", "1.2.3"},
  };
  for (std::size_t i = 0; i < order.size(); ++i) {
    for (std::size_t j = 0; j < order.size(); ++j) {
      for (std::string_view a : order[i]) {
        for (std::string_view b : order[j]) {
          // Comparing all pairs in both directions also catches an order that contradicts itself.
          // Within one row i equals j, so neither text may be newer.
          EXPECT_EQ(compare_versions(a, b), i > j) << a << " against " << b;
        }
      }
    }
  }
}

TEST(CompareVersions, NumericIdentifiersWrittenDifferentlyAreNeitherNewer) {
  EXPECT_FALSE(compare_versions("1.0.0-rc.01", "1.0.0-rc.1"));
  EXPECT_FALSE(compare_versions("1.0.0-rc.1", "1.0.0-rc.01"));
  // An identifier too large for 64 bits is not numeric, so it sorts after the numeric ones.
  EXPECT_TRUE(compare_versions("1.0.0-18446744073709551616", "1.0.0-18446744073709551615"));
}

// Other update tests use 0.1.16 as the running version, so they must change together with this
// one.
TEST(RunningVersion, IsTheProjectVersion) { EXPECT_EQ(running_version(), "0.1.16"); }

}  // namespace
}  // namespace update

/*
 * Checks the rules for what the window may load: which addresses count as the application's own
 * pages, which file an asset address names, who may ask for one, and which bytes a Range header
 * selects. Together they cover an asset request from the page that sends it to the part of the
 * file it gets. The refused inputs matter as much as the accepted ones, since many differ from a
 * valid one by a few characters.
 */
#include "shell/page_origin.hpp"

#include <gtest/gtest.h>

namespace {

using shell::RangeAnswer;

TEST(PageUrl, OnlyOurOrigin) {
  for (const char* url : {"kelto://localhost", "kelto://localhost/", "kelto://localhost/index.html?view=main",
                          "kelto://localhost?view=pin"}) {
    EXPECT_TRUE(shell::is_page_url(url)) << url;
  }
  for (const char* url : {"kelto://localhost.evil/", "kelto://localhostx", "https://localhost/", "about:blank",
                          "kelto-asset://localhost/x", "", "null"}) {
    EXPECT_FALSE(shell::is_page_url(url)) << url;
  }
}

TEST(AssetPath, DecodesTheAbsolutePath) {
  auto path = shell::asset_path("kelto-asset://localhost/%2Fhome%2Fa%20b%2F%E4%BD%A0.png");
  ASSERT_TRUE(path) << path.error().message;
  // The escapes decode to raw UTF-8 bytes: %E4%BD%A0 is one character of the file name.
  EXPECT_EQ(path->string(), "/home/a b/\xe4\xbd\xa0.png");
  // The page's own encoding leaves "/" alone in some builders; both forms name the same file.
  EXPECT_EQ(shell::asset_path("kelto-asset://localhost//tmp/x.mp4?t=1#frag").value(), "/tmp/x.mp4");
  // Two dots are a parent step only when they are a whole path component, so a name that merely
  // contains them is fine.
  EXPECT_EQ(shell::asset_path("kelto-asset://localhost/%2Ftmp%2Fdots..name").value(), "/tmp/dots..name");
}

TEST(AssetPath, RefusesParentStepsRelativePathsAndOtherHosts) {
  // The path has to be judged after decoding, because %2F..%2F shows its parent step only then. A
  // decoded %00 would end the path early in C calls, and a cut-off escape such as "%2" has no byte
  // to stand for.
  const char* refused[] = {
      "kelto-asset://localhost/%2Ftmp%2F..%2Fetc%2Fpasswd",
      "kelto-asset://localhost/%2F..",
      "kelto-asset://localhost//tmp/../etc/passwd",
      "kelto-asset://localhost/relative%2Fpath",
      "kelto-asset://localhost/",
      "kelto-asset://localhost/%2Ftmp%2Fa%00b",
      "kelto-asset://localhost/%2Ftmp%2Fbroken%2",
      "kelto-asset://elsewhere/%2Fetc%2Fpasswd",
      "file:///etc/passwd",
  };
  for (const char* url : refused) EXPECT_FALSE(shell::asset_path(url)) << url;
  EXPECT_EQ(shell::asset_path("kelto-asset://localhost/%2Fa%2F..%2Fb").error().message,
            "The local file path has a parent-folder step: /a/../b");
}

TEST(AssetRequester, OurPagesOnly) {
  EXPECT_TRUE(shell::check_asset_requester("kelto://localhost/index.html?view=editor", std::nullopt));
  EXPECT_TRUE(shell::check_asset_requester("kelto://localhost/index.html", "kelto://localhost"));
  // A foreign page in the window, a frame of another origin, or no page at all.
  EXPECT_FALSE(shell::check_asset_requester("https://example.com/", std::nullopt));
  // Browsers send the text "null" as the origin of an opaque document, such as a sandboxed frame,
  // so it is not the same as having no origin.
  EXPECT_FALSE(shell::check_asset_requester("kelto://localhost/index.html", "null"));
  EXPECT_FALSE(shell::check_asset_requester("kelto://localhost/index.html", "https://example.com"));
  EXPECT_FALSE(shell::check_asset_requester(std::nullopt, std::nullopt));
}

// The bounds are inclusive, as in the header itself, and are compared only for partial answers.
struct RangeCase {
  const char* header;
  RangeAnswer::Kind kind;
  std::uint64_t first;
  std::uint64_t last;
};

TEST(ByteRange, AnswersOneRange) {
  constexpr std::uint64_t size = 1000;
  // With 1000 bytes the last one is 999. An end beyond it is cut back, "-100" means the final
  // hundred bytes (900 to 999), and a suffix longer than the file starts at 0. A start at 1000 or
  // a suffix of zero bytes selects nothing and cannot be satisfied.
  const RangeCase cases[] = {
      {"bytes=0-99", RangeAnswer::Kind::part, 0, 99},
      {"bytes=500-", RangeAnswer::Kind::part, 500, 999},
      {"bytes=900-5000", RangeAnswer::Kind::part, 900, 999},
      {"bytes=-100", RangeAnswer::Kind::part, 900, 999},
      {"bytes=-5000", RangeAnswer::Kind::part, 0, 999},
      {"bytes=999-999", RangeAnswer::Kind::part, 999, 999},
      {"bytes=1000-", RangeAnswer::Kind::unsatisfiable, 0, 0},
      {"bytes=-0", RangeAnswer::Kind::unsatisfiable, 0, 0},
      // Served whole: several ranges, another unit, nonsense.
      {"bytes=0-1,5-6", RangeAnswer::Kind::whole, 0, 0},
      {"items=0-1", RangeAnswer::Kind::whole, 0, 0},
      {"bytes=5-2", RangeAnswer::Kind::whole, 0, 0},
      {"bytes=x-", RangeAnswer::Kind::whole, 0, 0},
      {"bytes=", RangeAnswer::Kind::whole, 0, 0},
  };
  for (const auto& row : cases) {
    RangeAnswer answer = shell::answer_range(row.header, size);
    EXPECT_EQ(answer.kind, row.kind) << row.header;
    if (row.kind == RangeAnswer::Kind::part) {
      EXPECT_EQ(answer.first, row.first) << row.header;
      EXPECT_EQ(answer.last, row.last) << row.header;
    }
  }
  EXPECT_EQ(shell::answer_range(std::nullopt, size).kind, RangeAnswer::Kind::whole);
  // An empty file has no byte 0, so even the widest open range fails.
  EXPECT_EQ(shell::answer_range("bytes=0-", 0).kind, RangeAnswer::Kind::unsatisfiable);
}

}  // namespace

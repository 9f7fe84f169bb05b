/*
 * Checks that the feed address comes from the environment variable, trimmed, and that a blank,
 * empty or non-UTF-8 value gives the built-in address.
 */
#include "update/feed_url.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

namespace update {
namespace {

TEST(UpdateFeedUrl, TheVariableTrimmedElseTheBuiltInAddress) {
  ::unsetenv("KELTO_UPDATE_URL");
  // Read while the variable is unset, so the rows can expect it as the fallback.
  std::string built_in = update_feed_url();
  EXPECT_TRUE(built_in.starts_with("https://")) << built_in;
  EXPECT_TRUE(built_in.ends_with("/releases/kelto-update.json")) << built_in;
  struct Row {
    const char* value;
    std::string url;
  };
  const std::string local = "http://127.0.0.1:8080/feed/kelto-update.json";
  for (Row row : {Row{" \thttp://127.0.0.1:8080/feed/kelto-update.json\n", local}, Row{"   ", built_in},
                  Row{"", built_in}, Row{"https://x/\xff", built_in}}) {
    ::setenv("KELTO_UPDATE_URL", row.value, 1);
    EXPECT_EQ(update_feed_url(), row.url) << row.value;
  }
}

}  // namespace
}  // namespace update

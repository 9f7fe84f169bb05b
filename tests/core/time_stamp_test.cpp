/*
 * Pins how a time point becomes local-time text and a millisecond count, with the zone forced to
 * UTC so that the expected strings hold on any machine.
 */
#include "core/time_stamp.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <regex>

namespace core {
namespace {

TEST(TimeStamp, WritesLocalTimeWithMilliseconds) {
  setenv("TZ", "UTC", 1);
  tzset();
  // 2024-02-29 23:59:59.007 UTC
  SystemTime when{std::chrono::milliseconds(1709251199007)};
  EXPECT_EQ(local_time_stamp(when), "20240229-235959-007");
  EXPECT_EQ(format_local_time(when, "%Y-%m-%d %H.%M.%S"), "2024-02-29 23.59.59");
  EXPECT_EQ(unix_millis(when), 1709251199007);
  EXPECT_TRUE(std::regex_match(local_time_stamp(), std::regex(R"(\d{8}-\d{6}-\d{3})")));
}

TEST(TimeStamp, HandlesTimesBeforeTheEpoch) {
  setenv("TZ", "UTC", 1);
  tzset();
  // One millisecond before zero must round down to the previous second, giving 59 and 999 instead
  // of a negative remainder.
  SystemTime when{std::chrono::milliseconds(-1)};
  EXPECT_EQ(local_time_stamp(when), "19691231-235959-999");
}

}  // namespace
}  // namespace core

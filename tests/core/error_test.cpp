/*
 * Checks how errors are built: system errors become the system's text plus the number, and an
 * error may carry a code beside its message.
 */
#include "core/error.hpp"

#include <gtest/gtest.h>

#include <cerrno>

namespace core {
namespace {

TEST(OsError, AppendsTheCode) {
  EXPECT_EQ(os_error_text(ENOENT), "No such file or directory (os error 2)");
  EXPECT_EQ(os_error("Could not replace settings.json: ", EACCES).error().message,
            "Could not replace settings.json: Permission denied (os error 13)");
}

// A code is set only by fail_with_code. With one argument the text serves as both message and
// code; with two, the code comes first and the message second, so "winget-missing" ends up in
// code.
TEST(FailWithCode, KeepsTheTextAndNamesTheFailure) {
  struct Case {
    Error error;
    std::string message;
    std::optional<std::string> code;
  };
  const Case cases[] = {
      {fail("share-timeout").error(), "share-timeout", std::nullopt},
      {fail_with_code("share-timeout").error(), "share-timeout", "share-timeout"},
      {fail_with_code("winget-missing", "apt-get is missing").error(), "apt-get is missing", "winget-missing"},
      {Error("plain"), "plain", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.error.message, c.message);
    EXPECT_EQ(c.error.code, c.code) << c.message;
  }
  // The same text with and without a code are different failures.
  EXPECT_NE(fail("share-timeout").error(), fail_with_code("share-timeout").error());
}

}  // namespace
}  // namespace core

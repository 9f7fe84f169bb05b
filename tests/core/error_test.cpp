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

}  // namespace
}  // namespace core

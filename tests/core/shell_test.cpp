/*
 * Checks which event names are admitted and that emit tests the name before anything reaches the
 * shell, using a fake shell that records what was sent.
 */
#include "core/shell.hpp"

#include <gtest/gtest.h>

#include "core/fake_shell.hpp"

namespace {

TEST(EventName, AdmitsAreaNamesAndRefusesOtherCharacters) {
  for (const char* name : {"app://error", "app://file-action-progress", "update://status", "a_b:c/d-e9"}) {
    EXPECT_TRUE(core::is_valid_event_name(name)) << name;
  }
  // The refused names include the empty one, a trailing space, a dot and accented letters, so only
  // ASCII letters pass.
  for (const char* name : {"", "app://error ", "app://<b>", "radial.show", "événement", "app://\"x"}) {
    EXPECT_FALSE(core::is_valid_event_name(name)) << name;
  }
}

TEST(EventName, EmitRefusesAnInvalidNameAndSendsNothing) {
  core::FakeShell shell;
  auto refused = core::emit(shell, "app://bad name", core::Json(1));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message,
            "Event name `app://bad name` may only hold letters, digits, \"-\", \"/\", \":\" and \"_\".");
  ASSERT_TRUE(core::emit(shell, "app://error", core::Json("errNoMonitor")));
  // A count of one shows that the refused event was not recorded; the payload is JSON text, quotes
  // included.
  ASSERT_EQ(shell.events().size(), 1u);
  EXPECT_EQ(shell.events()[0].payload, "\"errNoMonitor\"");
}

}  // namespace

/*
 * Checks a value behind a lock that remembers when a holder failed. copy, replace and take lock
 * for a single step and return an error once the slot is poisoned, while lock hands out a guard
 * that still reaches the value.
 */
#include "core/slot.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>

namespace core {
namespace {

TEST(Slot, CopiesReplacesAndTakes) {
  Slot<std::optional<std::string>> slot;
  EXPECT_EQ(slot.copy().value(), std::nullopt);
  ASSERT_TRUE(slot.replace("a.png").has_value());
  EXPECT_EQ(slot.copy().value(), "a.png");
  // take leaves an empty value behind, as the next copy shows.
  EXPECT_EQ(slot.take().value(), "a.png");
  EXPECT_EQ(slot.copy().value(), std::nullopt);
}

TEST(Slot, IsPoisonedForGoodWhenAHolderUnwinds) {
  Slot<int> failing{1};
  Slot<int> other{2};
  try {
    auto guard = failing.lock();
    guard.value() = 5;
    // The exception destroys the guard while unwinding, which releases the lock and poisons the
    // slot.
    throw std::runtime_error("holder failed");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(failing.copy().error().message, "poisoned lock: another task failed inside");
  EXPECT_EQ(failing.replace(3).error().message, kPoisonedLock);
  EXPECT_EQ(failing.take().error().message, kPoisonedLock);
  {
    auto guard = failing.lock();
    EXPECT_TRUE(guard.poisoned());
    // Still 5: the refused replace(3) changed nothing.
    EXPECT_EQ(guard.value(), 5);  // still reachable for users that choose to go on
  }
  EXPECT_EQ(other.copy().value(), 2);
}

TEST(Slot, AnExceptionCaughtInsideTheHolderDoesNotPoison) {
  Slot<int> slot{1};
  {
    auto guard = slot.lock();
    // The exception is over before the guard is destroyed, so its holder ends normally.
    try {
      throw std::runtime_error("handled");
    } catch (const std::runtime_error&) {
    }
  }
  EXPECT_TRUE(slot.copy().has_value());
}

}  // namespace
}  // namespace core

#pragma once

#include <exception>
#include <mutex>
#include <optional>
#include <utility>

#include "core/error.hpp"

namespace core {

inline constexpr const char* kPoisonedLock = "poisoned lock: another task failed inside";

// A value under its own lock that remembers, for good, that a holder unwound while holding it.
// A poisoned slot can still be locked; the guard says so and the taker decides.
template <class T>
class Slot {
 public:
  class Guard {
   public:
    explicit Guard(Slot& slot) : m_slot(slot), m_lock(slot.m_mutex), m_exceptions(std::uncaught_exceptions()) {}
    ~Guard() {
      if (std::uncaught_exceptions() > m_exceptions) m_slot.m_poisoned = true;
    }
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;

    bool poisoned() const { return m_slot.m_poisoned; }
    T& value() { return m_slot.m_value; }
    T& operator*() { return m_slot.m_value; }
    T* operator->() { return &m_slot.m_value; }

   private:
    Slot& m_slot;
    std::unique_lock<std::mutex> m_lock;
    int m_exceptions;
  };

  Slot() = default;
  explicit Slot(T initial) : m_value(std::move(initial)) {}

  Guard lock() { return Guard(*this); }

  // A copy of the value, or the poisoned-lock error.
  Expected<T> copy() {
    Guard guard(*this);
    if (guard.poisoned()) return fail(kPoisonedLock);
    return guard.value();
  }

  Expected<void> replace(T value) {
    Guard guard(*this);
    if (guard.poisoned()) return fail(kPoisonedLock);
    guard.value() = std::move(value);
    return {};
  }

  // Moves the value out, leaving the empty value behind.
  Expected<T> take() {
    Guard guard(*this);
    if (guard.poisoned()) return fail(kPoisonedLock);
    return std::exchange(guard.value(), T{});
  }

 private:
  std::mutex m_mutex;
  bool m_poisoned = false;  // guarded by m_mutex
  T m_value{};
};

}  // namespace core

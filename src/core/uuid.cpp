/*
 * Makes random version-4 UUIDs from libsodium's random bytes; the hyphenated form is the plain one
 * cut into groups of 8, 4, 4, 4 and 12 digits.
 */
#include "core/uuid.hpp"

#include <sodium.h>

#include <array>
#include <cstdint>

#include "core/encoding.hpp"

namespace core {
namespace {

std::array<std::uint8_t, 16> random_v4() {
  if (sodium_init() < 0) std::abort();  // no randomness source: nothing sensible can go on
  std::array<std::uint8_t, 16> bytes{};
  randombytes_buf(bytes.data(), bytes.size());
  // The high half of byte 6 holds the version, 4, and the top two bits of byte 8 the variant,
  // binary 10; the other 122 bits stay random.
  bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40);
  bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);
  return bytes;
}

}  // namespace

std::string uuid_v4_simple() { return hex_encode(random_v4()); }

std::string uuid_v4() {
  std::string hex = uuid_v4_simple();
  return hex.substr(0, 8) + "-" + hex.substr(8, 4) + "-" + hex.substr(12, 4) + "-" + hex.substr(16, 4) + "-" +
         hex.substr(20);
}

}  // namespace core

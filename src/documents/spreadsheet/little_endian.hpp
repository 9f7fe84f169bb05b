#pragma once

#include <bit>
#include <cstdint>

namespace documents::spreadsheet {

// Little-endian fields of the binary workbook formats; the caller has checked the bounds.
inline std::uint16_t u16(const char* p) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(p[0]) | static_cast<unsigned char>(p[1]) << 8);
}
inline std::uint32_t u32(const char* p) { return u16(p) | static_cast<std::uint32_t>(u16(p + 2)) << 16; }
inline double f64(const char* p) {
  return std::bit_cast<double>(u32(p) | static_cast<std::uint64_t>(u32(p + 4)) << 32);
}

}  // namespace documents::spreadsheet

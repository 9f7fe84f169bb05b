/*
 * Turns bytes into base64 or hexadecimal text and back, and resolves percent escapes. libsodium
 * converts base64 and hex; the code around it sizes the buffers, cuts off the NUL that the
 * encoders write and turns bad input into an error text.
 */
#include "core/encoding.hpp"

#include <fmt/format.h>
#include <sodium.h>

namespace core {
namespace {

int base64_value(unsigned char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

}  // namespace

std::string base64_encode(std::span<const std::uint8_t> bytes) {
  std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), bytes.data(), bytes.size(), sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);  // the terminating NUL
  return out;
}

Expected<Bytes> base64_decode(std::string_view text) {
  // Checked by hand first so that the error can name the offending symbol and its offset.
  std::size_t padding_at = text.size();
  for (std::size_t i = 0; i < text.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '=') {
      padding_at = i;
      break;
    }
    if (base64_value(c) < 0) return fail(fmt::format("Invalid symbol {}, offset {}.", c, i));
  }
  // After the first "=" only more of them may follow: "QQ=A" fails at offset 3.
  for (std::size_t i = padding_at; i < text.size(); ++i) {
    if (text[i] != '=') {
      return fail(fmt::format("Invalid symbol {}, offset {}.", static_cast<unsigned char>(text[i]), i));
    }
  }
  // padding_at counts the symbols: one left over after the last full group carries no byte.
  if (padding_at % 4 == 1) return fail(fmt::format("Invalid input length: {}", padding_at));
  // "QQ==" has 4 characters and 2 of padding and passes; "QQ" fails on the length, "====" on its 4
  // of padding.
  if (text.size() % 4 != 0 || text.size() - padding_at > 2) return fail("Invalid padding");
  if (text.empty()) return Bytes{};
  // An upper bound of three bytes for each four characters: "QQ==" reserves 3, and `written` later
  // cuts them to 1.
  Bytes out(text.size() / 4 * 3);
  std::size_t written = 0;
  // The checks above leave padding_at at 2 or more, so padding_at - 1 is a valid index. "QR==" is
  // refused here: R is 17, binary 010001, and its last four bits should be zero.
  if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), nullptr, &written, nullptr,
                        sodium_base64_VARIANT_ORIGINAL) != 0) {
    // Only non-canonical trailing bits are left to refuse here.
    return fail(fmt::format("Invalid last symbol {}, offset {}.", static_cast<unsigned char>(text[padding_at - 1]),
                            padding_at - 1));
  }
  out.resize(written);
  return out;
}

std::string hex_encode(std::span<const std::uint8_t> bytes) {
  std::string out(bytes.size() * 2 + 1, '\0');
  sodium_bin2hex(out.data(), out.size(), bytes.data(), bytes.size());
  out.resize(bytes.size() * 2);
  return out;
}

std::string hex_encode(std::string_view text) {
  return hex_encode(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

Expected<Bytes> hex_decode(std::string_view text) {
  if (text.size() % 2 != 0) return fail("Odd number of digits");
  if (text.empty()) return Bytes{};
  Bytes out(text.size() / 2);
  std::size_t written = 0;
  const char* end = nullptr;
  // Given an end pointer, libsodium can stop at a foreign character and still return 0, so the
  // count is compared too: "41zz" writes 1 of 2 bytes and stops at position 2.
  if (sodium_hex2bin(out.data(), out.size(), text.data(), text.size(), nullptr, &written, &end) != 0 ||
      written != out.size()) {
    std::size_t index = end ? static_cast<std::size_t>(end - text.data()) : 0;
    return fail(fmt::format("Invalid character {:?} at position {}", text[index], index));
  }
  return out;
}

namespace {

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

Expected<std::string> percent_decode(std::string_view text, bool keep_broken) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out.push_back(text[i]);
      continue;
    }
    // Both digits must lie inside the text: "%41" passes with 2 < 3, "%4" does not.
    int high = i + 2 < text.size() ? hex_digit(text[i + 1]) : -1;
    int low = i + 2 < text.size() ? hex_digit(text[i + 2]) : -1;
    if (high < 0 || low < 0) {
      if (!keep_broken) return fail("Broken percent escape at offset " + std::to_string(i) + ".");
      // Only the "%" is copied and the scan goes on right after it, so "%%41" becomes "%A".
      out.push_back('%');
      continue;
    }
    out.push_back(static_cast<char>(high * 16 + low));
    // Skips the digits, and the loop steps on from there. Decoded characters are not scanned
    // again: "%2541" becomes "%41".
    i += 2;
  }
  return out;
}

}  // namespace core

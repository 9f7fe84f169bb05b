#include "update/signature.hpp"

#include <sodium.h>

#include <algorithm>
#include <cstdlib>

#include "core/encoding.hpp"
#include "core/utf8_text.hpp"

namespace update {
namespace {

bool is_hex_digit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

void start_sodium() {
  static const int started = sodium_init();
  if (started < 0) std::abort();  // libsodium cannot run at all here
}

// True when the 32 bytes decompress to a point on the curve. Adding the point to itself is the
// one call of libsodium that decodes a point without also refusing small-order ones; those are
// left to the verification, which refuses them there.
bool decodes_to_curve_point(const core::Bytes& key) {
  unsigned char sum[crypto_core_ed25519_BYTES];
  return crypto_core_ed25519_add(sum, key.data(), key.data()) == 0;
}

}  // namespace

core::Expected<bool> verify_manifest_signature(std::string_view key, std::string_view manifest,
                                               std::optional<std::string_view> signature) {
  start_sodium();
  std::string_view key_text = core::trim_white_space(key);
  if (key_text.empty()) return false;
  if (key_text.size() != 64 || !std::all_of(key_text.begin(), key_text.end(), is_hex_digit)) {
    return core::fail("The configured release key is not 32 bytes of hex.");
  }
  auto key_bytes = core::hex_decode(key_text);
  if (!key_bytes || key_bytes->size() != crypto_sign_PUBLICKEYBYTES) {
    return core::fail("The configured release key is not 32 bytes of hex.");
  }
  if (!decodes_to_curve_point(*key_bytes))
    return core::fail("The configured release key is not an ed25519 public key.");
  if (!signature) return core::fail("This feed has no kelto-update.sig, but this build requires a signed manifest.");

  auto signature_bytes = core::base64_decode(core::trim_white_space(*signature));
  if (!signature_bytes)
    return core::fail("The feed's signature is not valid base64: " + signature_bytes.error().message);
  if (signature_bytes->size() != crypto_sign_BYTES)
    return core::fail("The feed's signature is malformed: signature error");

  // libsodium's verification is the strict one of RFC 8032 without the cofactor: it refuses a
  // non-canonical s and small-order R or key before it compares R with [s]B - [k]A.
  if (crypto_sign_verify_detached(signature_bytes->data(), reinterpret_cast<const unsigned char*>(manifest.data()),
                                  manifest.size(), key_bytes->data()) != 0) {
    return core::fail("The manifest signature does not match the release key.");
  }
  return true;
}

}  // namespace update

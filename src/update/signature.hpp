#pragma once

#include <optional>
#include <string_view>

#include "core/error.hpp"

namespace update {

// The release key this build was made with (the KELTO_RELEASE_KEY build setting): 64 hexadecimal
// digits of an Ed25519 public key, or empty for a build that requires no signature.
std::string_view release_key();

// Proves that `manifest`, its bytes exactly as fetched, was signed with `key` (64 hexadecimal
// digits, blanks around them ignored): `signature` is the text of kelto-update.sig, or none when
// the feed gave none. Gives true when the signature verifies and false when `key` is empty (the
// signature is then not looked at); every other outcome is an error text. The verification is
// the strict one: s fully reduced, neither R nor the key of small order, no cofactor.
core::Expected<bool> verify_manifest_signature(std::string_view key, std::string_view manifest,
                                               std::optional<std::string_view> signature);

}  // namespace update

/*
 * Checks the three kinds of answer from verify_manifest_signature: true for a match, false when no
 * key is configured, and an error whose message is compared word for word. A fixed RFC vector ties
 * it to the standard, and the SignedManifest fixture adds signatures made by openssl with a fresh
 * key. Refused inputs are built so that the message shows which stage stopped them: key, base64,
 * length or the match itself.
 */
#include "update/signature.hpp"

#include <gtest/gtest.h>

#include "core/encoding.hpp"
#include "update/release_signer.hpp"

namespace update {
namespace {

// The decoded result is dereferenced without a test, so pass only well-formed hex with an even
// number of digits.
std::string bytes_of_hex(std::string_view hex) {
  auto bytes = core::hex_decode(hex);
  return std::string(bytes->begin(), bytes->end());
}

std::string base64_of(std::string_view bytes) {
  return core::base64_encode(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

// RFC 8032, section 7.1, TEST 1: the empty message.
constexpr std::string_view kRfcKey = "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a";
constexpr std::string_view kRfcSignature =
    "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821590a33bacc61e39701cf9b46bd25bf5f0595bbe24"
    "655141438e7a100b";

TEST(VerifyManifestSignature, AcceptsTheFirstVectorOfTheRfc) {
  EXPECT_EQ(verify_manifest_signature(kRfcKey, "", base64_of(bytes_of_hex(kRfcSignature))), true);
  EXPECT_EQ(verify_manifest_signature(kRfcKey, "x", base64_of(bytes_of_hex(kRfcSignature))).error().message,
            "The manifest signature does not match the release key.");
}

// A blank key gives the value false, not an error, and that is settled before the signature is
// read: bad base64 and a valid signature get the same answer.
TEST(VerifyManifestSignature, WithoutAKeyEveryManifestIsUnsignedAndNothingIsLookedAt) {
  for (std::string_view key : {"", "  \t\n"}) {
    EXPECT_EQ(verify_manifest_signature(key, "{}", std::nullopt), false);
    EXPECT_EQ(verify_manifest_signature(key, "{}", "not base64 at all"), false);
    EXPECT_EQ(verify_manifest_signature(key, "", base64_of(bytes_of_hex(kRfcSignature))), false);
  }
}

// The first four keys fail as hex: 62 digits make 31 bytes, 66 make 33, and the other two have 64
// characters but hold a "g" or an "x". The last is 32 well-formed bytes and fails only when read
// as a curve point.
TEST(VerifyManifestSignature, RefusesAKeyThatIsNotAnEd25519PublicKey) {
  const std::string not_hex = "The configured release key is not 32 bytes of hex.";
  const std::string not_a_point = "The configured release key is not an ed25519 public key.";
  struct Row {
    std::string key;
    std::string error;
  };
  // y = 2 has no x on the curve; the identity point decodes (and is refused later, as small order).
  for (const Row& row : {Row{std::string(kRfcKey.substr(2)), not_hex}, Row{std::string(kRfcKey) + "00", not_hex},
                         Row{std::string(kRfcKey.substr(1)) + "g", not_hex}, Row{"0x" + std::string(62, '1'), not_hex},
                         Row{"02" + std::string(62, '0'), not_a_point}}) {
    auto result = verify_manifest_signature(row.key, "", base64_of(bytes_of_hex(kRfcSignature)));
    ASSERT_FALSE(result) << row.key;
    EXPECT_EQ(result.error().message, row.error) << row.key;
  }
}

// Members are initialised in the order declared, so signature must stay below signer and manifest,
// which it uses.
class SignedManifest : public ::testing::Test {
 protected:
  test::ReleaseSigner signer;
  std::string manifest = R"({"schema":1,"version":"0.2.0","date":"2026-12-01","notes":"","artifacts":{}})";
  std::string signature = signer.sign(manifest);
};

TEST_F(SignedManifest, VerifiesWithTheKeyInAnyCaseAndWithBlanksAround) {
  std::string upper = signer.public_key_hex();
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  for (const std::string& key : {signer.public_key_hex(), upper, " \t" + upper + "\n"}) {
    for (const std::string& file :
         {base64_of(signature), base64_of(signature) + "\n", "  " + base64_of(signature) + " \r\n"}) {
      EXPECT_EQ(verify_manifest_signature(key, manifest, file), true) << key << " " << file;
    }
  }
}

TEST_F(SignedManifest, RefusesEveryAlteredSignatureOrManifest) {
  const std::string key = signer.public_key_hex();
  const std::string good = base64_of(signature);
  const std::string mismatch = "The manifest signature does not match the release key.";

  // s + L: the same scalar modulo the group order, which a lenient verifier would reduce and accept.
  std::string s_plus_l = signature;
  // The group order L, lowest byte first. Bytes 32 to 63 of the signature hold s in the same
  // order, so the addition can run upwards from index 0.
  const std::string order = bytes_of_hex("edd3f55c1a631258d69cf7a2def9de1400000000000000000000000000000010");
  unsigned carry = 0;
  for (std::size_t i = 0; i < 32; ++i) {
    // For example, 0x20 + 0xed is 0x10d: 0x0d is kept and 1 is carried into the next byte.
    unsigned sum = static_cast<unsigned char>(s_plus_l[32 + i]) + static_cast<unsigned char>(order[i]) + carry;
    s_plus_l[32 + i] = static_cast<char>(sum & 0xFF);
    carry = sum >> 8;
  }
  // Both s and L are below 2^253, so their sum fits in 32 bytes and nothing may be left over.
  ASSERT_EQ(carry, 0u);
  std::string identity_r = signature;
  identity_r.replace(0, 32, bytes_of_hex("01" + std::string(62, '0')));
  std::string flipped = signature;
  flipped[10] = static_cast<char>(flipped[10] ^ 1);

  struct Row {
    std::string name;
    std::string manifest;
    std::optional<std::string> file;
    std::string error;
  };
  // 64 bytes make 88 base64 characters, the last two of them padding, so the cut at 86 removes
  // just that. Outer line breaks are trimmed, so a file of one line break decodes to zero bytes
  // and fails on length.
  const Row rows[] = {
      {"a final line break added to the manifest", manifest + "\n", good, mismatch},
      {"a blank added in front", " " + manifest, good, mismatch},
      {"a bit of R flipped", manifest, base64_of(flipped), mismatch},
      {"s + L", manifest, base64_of(s_plus_l), mismatch},
      {"the identity as R", manifest, base64_of(identity_r), mismatch},
      {"no signature file", manifest, std::nullopt,
       "This feed has no kelto-update.sig, but this build requires a signed manifest."},
      {"base64 over two lines", manifest, good.substr(0, 44) + "\n" + good.substr(44),
       "The feed's signature is not valid base64: Invalid symbol 10, offset 44."},
      {"the padding left out", manifest, good.substr(0, 86),
       "The feed's signature is not valid base64: Invalid padding"},
      {"an empty file", manifest, "\n", "The feed's signature is malformed: signature error"},
      {"63 bytes", manifest, base64_of(signature.substr(0, 63)), "The feed's signature is malformed: signature error"},
      {"65 bytes", manifest, base64_of(signature + "x"), "The feed's signature is malformed: signature error"},
  };
  for (const Row& row : rows) {
    auto result = verify_manifest_signature(key, row.manifest, row.file);
    ASSERT_FALSE(result) << row.name;
    EXPECT_EQ(result.error().message, row.error) << row.name;
  }
}

TEST(VerifyManifestSignature, RefusesTheSmallOrderForgeryThatLenientVerifiersAccept) {
  // With the identity as key and as R and s = 0, R = [s]B - [k]A holds for every message.
  const std::string identity = "01" + std::string(62, '0');
  // R and s make the full 64 bytes, so the length check passes and the refusal has to come from
  // the verification.
  const std::string forged = base64_of(bytes_of_hex(identity + std::string(64, '0')));
  auto result = verify_manifest_signature(identity, "{\"schema\":1}", forged);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().message, "The manifest signature does not match the release key.");
}

}  // namespace
}  // namespace update

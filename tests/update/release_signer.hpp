#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "core/encoding.hpp"
#include "support/temp_dir.hpp"
#include "support/test_home.hpp"

namespace test {

// An Ed25519 release key made by openssl for one test, and signatures made with it the way the
// release process makes them (over the raw bytes of the manifest).
class ReleaseSigner {
 public:
  ReleaseSigner() {
    run("openssl genpkey -algorithm ed25519 -out " + quoted(key_path()));
    run("openssl pkey -in " + quoted(key_path()) + " -pubout -outform DER -out " + quoted(m_dir.path() / "pub.der"));
    std::string der = slurp(m_dir.path() / "pub.der");
    // The raw key is the last 32 bytes of the SubjectPublicKeyInfo.
    m_public_hex = core::hex_encode(std::string_view(der).substr(der.size() - 32));
  }

  // 64 lower-case hexadecimal digits.
  const std::string& public_key_hex() const { return m_public_hex; }

  // The 64 signature bytes.
  std::string sign(std::string_view message) const {
    write_text(m_dir.path() / "message", std::string(message));
    run("openssl pkeyutl -sign -rawin -inkey " + quoted(key_path()) + " -in " + quoted(m_dir.path() / "message") +
        " -out " + quoted(m_dir.path() / "signature"));
    return slurp(m_dir.path() / "signature");
  }

  // The text of kelto-update.sig for `message`, with the final line break an editor leaves.
  std::string signature_file(std::string_view message) const {
    std::string signature = sign(message);
    return core::base64_encode(std::span(reinterpret_cast<const std::uint8_t*>(signature.data()), signature.size())) +
           "\n";
  }

 private:
  static std::string quoted(const std::filesystem::path& path) { return "'" + path.string() + "'"; }
  static void run(const std::string& command) {
    if (std::system((command + " 2>/dev/null").c_str()) != 0) std::abort();
  }
  std::filesystem::path key_path() const { return m_dir.path() / "release.pem"; }

  TempDir m_dir;
  std::string m_public_hex;
};

}  // namespace test

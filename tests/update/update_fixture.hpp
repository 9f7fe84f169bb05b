/*
 * Gives update tests a complete setting: a feed server, a signing key, an event recorder and an
 * empty state, with the environment pointing the updater at them. Tests call publish_installer()
 * to place the file and get its manifest, then publish() to put that manifest and its signature on
 * the feed.
 */
#pragma once

#include <fmt/format.h>

#include <filesystem>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "support/test_home.hpp"
#include "update/artifact.hpp"
#include "update/feed_server.hpp"
#include "update/manifest.hpp"
#include "update/release_signer.hpp"
#include "update/update_state.hpp"

namespace test {

// Every event sent, as its name and compact payload.
class EmitRecorder {
 public:
  update::Emit emit() {
    // The callback holds a pointer to this recorder, which must outlive it. The lock allows events
    // from several threads.
    return [this](std::string_view event, const core::Json& payload) {
      std::lock_guard lock(m_mutex);
      m_events.emplace_back(std::string(event), core::to_compact(payload));
    };
  }
  std::vector<std::pair<std::string, std::string>> events() {
    std::lock_guard lock(m_mutex);
    return m_events;
  }
  std::vector<std::string> payloads(std::string_view event) {
    std::vector<std::string> out;
    // events() returns a copy and takes the lock itself, so this method must not hold the mutex
    // while calling it.
    for (const auto& [name, payload] : events()) {
      if (name == event) out.push_back(payload);
    }
    return out;
  }

 private:
  std::mutex m_mutex;
  std::vector<std::pair<std::string, std::string>> m_events;
};

// A home, a private temporary folder, a feed on loopback with a release key, and the state.
class UpdateFixture {
 public:
  UpdateFixture() {
    // The members, server included, exist before this body runs. The two variables belong to the
    // whole process, so two fixtures alive at once would overwrite each other's settings.
    std::filesystem::create_directories(temp());
    ::setenv("TMPDIR", temp().c_str(), 1);
    ::setenv("KELTO_UPDATE_URL", feed_url().c_str(), 1);
  }
  ~UpdateFixture() {
    ::unsetenv("TMPDIR");
    ::unsetenv("KELTO_UPDATE_URL");
  }

  std::filesystem::path temp() const { return home.root() / "tmp"; }
  std::string feed_url() const { return server.url("releases/kelto-update.json"); }
  std::filesystem::path notice() const { return home.app_config() / "update-notice.json"; }
  std::filesystem::path updates() const { return temp() / fmt::format("kelto-{}", ::getuid()) / "Kelto Updates"; }

  // Puts an installer on the feed and gives the manifest that lists it for this platform.
  std::string publish_installer(std::string_view version, const std::string& content) {
    server.put("releases/" + installer_name, content);
    // The digest is read from the served file, so the installer has to be put there first.
    installer_digest = *update::sha256_file_hex(server.folder() / "releases" / installer_name);
    return fmt::format(
        R"({{"schema":1,"version":"{}","date":"2026-12-01","notes":"Faster.","artifacts":{{"{}":{{"file":"{}","sha256":"{}","size":{}}}}}}})",
        version, update::platform_artifact_keys().front(), installer_name, installer_digest, content.size());
  }
  // Publishes the manifest, signed unless told otherwise.
  void publish(const std::string& manifest, std::optional<std::string> signature_file = std::nullopt) {
    server.put("releases/kelto-update.json", manifest);
    // No value means sign this manifest; an empty string is a value and publishes an empty
    // signature file.
    server.put("releases/kelto-update.sig", signature_file ? *signature_file : signer.signature_file(manifest));
  }

  TestHome home;
  FeedServer server;
  ReleaseSigner signer;
  EmitRecorder recorder;
  update::UpdateState state;
  std::string installer_name = "Kelto-0.2.0-setup.run";
  std::string installer_digest;
};

}  // namespace test

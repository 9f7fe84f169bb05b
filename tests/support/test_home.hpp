#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "support/temp_dir.hpp"

namespace test {

// Points HOME and the XDG folders at a new folder for the length of a test, so that nothing
// reaches the real home.
class TestHome {
 public:
  TestHome() {
    ::setenv("HOME", home().c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home() / ".config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (home() / ".local" / "share").c_str(), 1);
    for (const char* name : {"KELTO_UPDATE_URL", "LC_ALL", "LC_MESSAGES", "LANG", "LANGUAGE"}) ::unsetenv(name);
    std::filesystem::create_directories(home());
  }

  std::filesystem::path root() const { return m_dir.path(); }
  std::filesystem::path home() const { return m_dir.path() / "home"; }
  // The application's own folder of settings and history.
  std::filesystem::path app_config() const { return home() / ".config" / "app.vam.kelto"; }

 private:
  TempDir m_dir;
};

inline std::string slurp(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void write_text(const std::filesystem::path& path, const std::string& text) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

}  // namespace test

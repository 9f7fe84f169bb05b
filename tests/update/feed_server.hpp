#pragma once

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "support/temp_dir.hpp"
#include "support/test_home.hpp"

namespace test {

// The feed server of feed_server.py over a folder of its own, on loopback only.
class FeedServer {
 public:
  FeedServer() {
    std::filesystem::create_directories(folder());
    std::filesystem::path script = std::filesystem::path(KELTO_TEST_SOURCE_DIR) / "update" / "feed_server.py";
    std::string port_file = (m_dir.path() / "port").string();
    m_pid = ::fork();
    if (m_pid == 0) {
      ::prctl(PR_SET_PDEATHSIG, SIGKILL);  // a test that crashes takes its server with it
      ::execlp("python3", "python3", script.c_str(), folder().c_str(), port_file.c_str(), nullptr);
      ::_exit(127);
    }
    for (int i = 0; i < 500 && !std::filesystem::exists(port_file); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    m_port = std::stoi(slurp(port_file));
  }
  ~FeedServer() {
    ::kill(m_pid, SIGKILL);
    ::waitpid(m_pid, nullptr, 0);
  }
  FeedServer(const FeedServer&) = delete;
  FeedServer& operator=(const FeedServer&) = delete;

  // The folder served at the root.
  std::filesystem::path folder() const { return m_dir.path() / "feed"; }
  std::string url(std::string_view path) const {
    return "http://127.0.0.1:" + std::to_string(m_port) + "/" + std::string(path);
  }
  void put(std::string_view name, const std::string& content) const { write_text(folder() / name, content); }

 private:
  TempDir m_dir;
  pid_t m_pid = -1;
  int m_port = 0;
};

}  // namespace test

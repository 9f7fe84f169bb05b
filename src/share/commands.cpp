#include "share/commands.hpp"

#include <sys/stat.h>

#include <array>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

#include "core/folders.hpp"
#include "core/uuid.hpp"
#include "platform/open_reveal.hpp"
#include "settings/output_folders.hpp"
#include "settings/settings_file.hpp"
#include "share/sender.hpp"

namespace share {
namespace {

using commands::AppHandle;
using commands::Args;
using commands::Job;
using core::Expected;
using core::Json;

constexpr auto kRefreshWait = std::chrono::milliseconds(700);
constexpr auto kGatherFor = std::chrono::milliseconds(250);

// Records received files in the history on a thread of its own, the files that arrive within a
// quarter of a second in one change: each change saves (and syncs) the whole history, which would
// otherwise cost every small file of a batch a save of its own and stall the file system's
// journal under the files still arriving.
class HistoryQueue {
 public:
  HistoryQueue(core::Shell& shell, history::HistoryState& history)
      : m_shell(shell), m_history(history), m_worker([this] { run(); }) {}
  ~HistoryQueue() {
    {
      std::lock_guard lock(m_mutex);
      m_stopping = true;
    }
    m_changed.notify_all();
    m_worker.join();
  }
  HistoryQueue(const HistoryQueue&) = delete;
  HistoryQueue& operator=(const HistoryQueue&) = delete;

  void add(const std::vector<std::string>& paths) {
    bool was_empty = false;
    {
      std::lock_guard lock(m_mutex);
      was_empty = m_paths.empty();
      m_paths.insert(m_paths.end(), paths.begin(), paths.end());
    }
    // While it gathers, the worker waits for its quarter second only: waking it for each file
    // would cost a switch to that thread and back for every small file of a batch.
    if (was_empty) m_changed.notify_all();
  }

 private:
  void run() {
    std::unique_lock lock(m_mutex);
    while (true) {
      m_changed.wait(lock, [this] { return m_stopping || !m_paths.empty(); });
      if (m_paths.empty()) return;  // stopping, and everything is recorded
      m_changed.wait_for(lock, kGatherFor, [this] { return m_stopping; });
      std::vector<std::string> paths = std::exchange(m_paths, {});
      lock.unlock();
      m_history.record(m_shell, paths);
      lock.lock();
    }
  }

  core::Shell& m_shell;
  history::HistoryState& m_history;
  std::mutex m_mutex;
  std::condition_variable m_changed;
  std::vector<std::string> m_paths;
  bool m_stopping = false;
  std::thread m_worker;
};

// What a file's metadata says of its content: the same stamp, the same file as it was.
struct FileStamp {
  bool exists = false;
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  timespec modified{};
  timespec changed{};

  static FileStamp of(const std::filesystem::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return {};
    return FileStamp{true, info.st_dev, info.st_ino, info.st_size, info.st_mtim, info.st_ctim};
  }

  friend bool operator==(const FileStamp& a, const FileStamp& b) {
    auto same = [](const timespec& x, const timespec& y) { return x.tv_sec == y.tv_sec && x.tv_nsec == y.tv_nsec; };
    return a.exists == b.exists && a.device == b.device && a.inode == b.inode && a.size == b.size &&
           same(a.modified, b.modified) && same(a.changed, b.changed);
  }
};

// The receive folder, read from the settings for every connection but resolved again only when
// settings.json or the user's folder names changed, or the folder is gone: the files of a batch,
// one connection each, would otherwise each read and parse both.
class ReceiveFolder {
 public:
  core::Expected<std::filesystem::path> get() {
    std::array<FileStamp, 2> stamps = current_stamps();
    {
      std::lock_guard lock(m_mutex);
      std::error_code error;
      if (m_folder && stamps == m_stamps && std::filesystem::is_directory(*m_folder, error)) return *m_folder;
    }
    auto folder = settings::effective_output_dir("files", settings::load_settings());
    if (folder) {
      std::lock_guard lock(m_mutex);
      m_stamps = stamps;
      m_folder = *folder;
    }
    return folder;
  }

 private:
  static std::array<FileStamp, 2> current_stamps() {
    std::array<FileStamp, 2> stamps;
    if (auto path = settings::settings_path()) stamps[0] = FileStamp::of(*path);
    if (auto config = core::xdg_config_home()) stamps[1] = FileStamp::of(*config / "user-dirs.dirs");
    return stamps;
  }

  std::mutex m_mutex;
  std::array<FileStamp, 2> m_stamps;
  std::optional<std::filesystem::path> m_folder;
};

}  // namespace

void register_commands(commands::CommandTable& table, ShareState& state) {
  commands::Command refresh;
  refresh.runs = commands::Runs::task;
  refresh.prepare = [&state](const Args&, AppHandle&) -> Expected<Job> {
    return Job([&state]() -> Expected<Json> {
      // The beacon thread answers the request in its next pass; the copies that are up answer
      // within the wait.
      if (state.enabled.load()) {
        state.refresh_requested.store(true);
        std::this_thread::sleep_for(kRefreshWait);
      }
      return to_json(share_peer_list(state));
    });
  };
  refresh.failed_job_reply = [](AppHandle&) { return Json::array(); };
  table.add("share_refresh", std::move(refresh));

  commands::Command send;
  send.runs = commands::Runs::task;
  send.failed_job_prefix = "share send failed: ";
  send.prepare = [&state](const Args& args, AppHandle& app) -> Expected<Job> {
    auto peer_id = args.string("peerId");
    if (!peer_id) return std::unexpected(peer_id.error());
    auto paths = args.paths("paths");
    if (!paths) return std::unexpected(paths.error());
    if (paths->empty()) return core::fail_with_code("share-no-files");
    std::optional<FoundPeer> peer = find_share_peer(state, *peer_id);
    if (!peer) return core::fail_with_code("share-peer-gone");
    SendBatch batch{std::move(*paths),          core::uuid_v4(), peer->name,
                    share_identity(state).name, peer->address,   peer->port};
    return Job([&shell = app.shell(), &state, batch = std::move(batch)]() -> Expected<Json> {
      auto sent = send_share_batch(shell, batch, state.timings);
      if (!sent) return std::unexpected(sent.error());
      Json list = Json::array();
      for (const ShareSendResult& result : *sent) list.push_back(to_json(result));
      return list;
    });
  };
  table.add("share_send", std::move(send));

  table.add_dispatcher("share_answer", [&state](const Args& args, AppHandle&) -> Expected<Json> {
    auto transfer_id = args.string("transferId");
    if (!transfer_id) return std::unexpected(transfer_id.error());
    auto accepted = args.boolean("accepted");
    if (!accepted) return std::unexpected(accepted.error());
    return Json(answer_share_offer(state, *transfer_id, *accepted));
  });
}

ReceiveServices app_receive_services(core::Shell& shell, history::HistoryState& history, platform::Desktop& desktop) {
  ReceiveServices services;
  services.shell = &shell;
  auto folder = std::make_shared<ReceiveFolder>();
  services.receive_folder = [folder] { return folder->get(); };
  services.auto_reveal = [] { return settings::load_settings().auto_reveal; };
  auto queue = std::make_shared<HistoryQueue>(shell, history);
  services.record_history = [queue](const std::vector<std::string>& paths) { queue->add(paths); };
  services.reveal = [&desktop](const std::filesystem::path& path) {
    (void)platform::reveal_in_folder(desktop, path.string());
  };
  return services;
}

std::unique_ptr<ShareService> start_app_share_service(core::Shell& shell, ShareState& state,
                                                      history::HistoryState& history, platform::Desktop& desktop) {
  return start_share_service(state, app_receive_services(shell, history, desktop));
}

}  // namespace share

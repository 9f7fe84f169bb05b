#include "share/commands.hpp"

#include <thread>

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
    auto paths = args.strings("paths");
    if (!paths) return std::unexpected(paths.error());
    if (paths->empty()) return core::fail("share-no-files");
    std::optional<FoundPeer> peer = find_share_peer(state, *peer_id);
    if (!peer) return core::fail("share-peer-gone");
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
  services.receive_folder = [] { return settings::effective_output_dir("files", settings::load_settings()); };
  services.auto_reveal = [] { return settings::load_settings().auto_reveal; };
  services.record_history = [&shell, &history](const std::vector<std::string>& paths) { history.record(shell, paths); };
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

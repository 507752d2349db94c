#pragma once
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bridge/bridge_connection.h"
#include "bridge/bridge_pages.h"
#include "channel/bridge_startup.h"
#include "channel/origin_policy.h"
#include "platform/file_descriptor.h"
#include "platform/loop_timer.h"
#include "platform/main_queue.h"

namespace tavrin::bridge {

// The application's end of the script bridge: a Unix-domain socket with owner-only rights in
// a folder of its own below the user's runtime folder, accepting only processes of the same
// user that present this launch's random token. Served on the main thread. The socket and its
// folder are removed with the server. The folder holds nothing else, so a sandboxed web
// process can be given it without the rest of the runtime folder (session bus, display and
// sound sockets).
class BridgeServer {
 public:
  // Makes its folder below `parent`. Throws std::system_error when the socket cannot be made.
  BridgeServer(platform::MainQueue& queue, BridgePages& pages, OriginPolicy policy,
               const std::filesystem::path& parent = runtimeFolder(), BridgeLimits limits = {});
  ~BridgeServer();
  BridgeServer(const BridgeServer&) = delete;
  BridgeServer& operator=(const BridgeServer&) = delete;

  // $XDG_RUNTIME_DIR, else a folder /tmp/tavrin-<uid> made for this user alone.
  static std::filesystem::path runtimeFolder();

  // The start-up data for one web process's extension, with a token of its own: a connection
  // that presents it may use only the pages whose views that process announced it through.
  BridgeStartup startup();
  const std::filesystem::path& socketPath() const { return path_; }
  // The owner-only folder that holds the socket and nothing else.
  const std::filesystem::path& socketFolder() const { return folder_.path(); }
  // Which documents get the bridge.
  const OriginPolicy& policy() const { return policy_; }
  size_t connectionCount() const { return connections_.size(); }

  // Connections that have not presented the token yet; more are refused until some finish.
  static constexpr size_t kMaxWaitingConnections = 16;
  // accept() waits this long, doubling up to the maximum, while the process has no
  // descriptor left, so the listener does not keep the main thread busy.
  static constexpr std::chrono::milliseconds kAcceptBackoff{50};
  static constexpr std::chrono::milliseconds kMaxAcceptBackoff{1000};

 private:
  void accept();
  void watchListener();
  void backOff();
  size_t waitingConnections() const;
  void closed(BridgeConnection& connection);

  platform::MainQueue& queue_;
  BridgePages& pages_;
  OriginPolicy policy_;
  BridgeLimits limits_;
  // Every token handed out, one per web process.
  std::vector<std::string> tokens_;
  // A fresh folder with mode 0700, removed when empty again.
  class PrivateFolder {
   public:
    explicit PrivateFolder(const std::filesystem::path& parent);
    ~PrivateFolder();
    PrivateFolder(const PrivateFolder&) = delete;
    PrivateFolder& operator=(const PrivateFolder&) = delete;
    const std::filesystem::path& path() const { return path_; }

   private:
    std::filesystem::path path_;
  };
  PrivateFolder folder_;
  std::filesystem::path path_;
  platform::FileDescriptor listener_;
  std::unique_ptr<platform::FdWatch> acceptWatch_;
  std::unique_ptr<platform::LoopTimer> backoffTimer_;
  std::chrono::milliseconds backoff_ = kAcceptBackoff;
  std::vector<std::shared_ptr<BridgeConnection>> connections_;
};

}  // namespace tavrin::bridge

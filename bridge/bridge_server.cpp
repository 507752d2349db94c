/*
 * Opens the bridge's listening socket in a fresh folder and turns accepted peers into connections.
 * The constructor makes the folder, the socket and the watch in that order; the main queue then
 * calls accept() when the listener is readable. startup() adds a new token to the list that later
 * connections are made with. When descriptors or memory run out, the watch gives way to a timer
 * that restores it. A connection that ends comes back through closed(), which drops it from the
 * list.
 */
#include "bridge/bridge_server.h"

#include <sys/random.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <system_error>

#include "platform/log.h"

namespace tavrin::bridge {

namespace {
// Reads errno, so call it before anything else can change it.
std::system_error systemError(const std::string& what) {
  return std::system_error(errno, std::generic_category(), what);
}

// The text has two digits for each byte: 32 bytes give 64 characters. getrandom may deliver fewer
// bytes than asked or be interrupted, hence the loop.
std::string randomHex(size_t bytes) {
  std::string raw(bytes, '\0');
  size_t filled = 0;
  while (filled < bytes) {
    ssize_t got = ::getrandom(raw.data() + filled, bytes - filled, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      throw systemError("getrandom");
    }
    filled += static_cast<size_t>(got);
  }
  static const char* const kDigits = "0123456789abcdef";
  std::string hex;
  // Unsigned, so that a byte such as 0xf3 indexes the digits with 15 and 3 and not with a negative
  // number.
  for (unsigned char c : raw) {
    hex += kDigits[c >> 4];
    hex += kDigits[c & 15];
  }
  return hex;
}

// A folder of this user alone: it exists or is made with 0700, is no symbolic link, belongs
// to this user and nobody else can enter it.
bool isPrivateFolder(const std::filesystem::path& folder) {
  struct stat info {};
  // lstat looks at a symbolic link itself, which then fails S_ISDIR; stat would follow it.
  if (::lstat(folder.c_str(), &info) != 0) return false;
  return S_ISDIR(info.st_mode) && info.st_uid == ::getuid() && (info.st_mode & 077) == 0;
}
}  // namespace

std::filesystem::path BridgeServer::runtimeFolder() {
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR");
      runtime && *runtime && isPrivateFolder(runtime))
    return runtime;
  std::filesystem::path folder = "/tmp/tavrin-" + std::to_string(::getuid());
  // A folder left from an earlier run is accepted here; the check below decides whether it may be
  // used.
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
    throw systemError("mkdir " + folder.string());
  if (!isPrivateFolder(folder))
    throw std::runtime_error(folder.string() + " is not a private folder of this user");
  return folder;
}

BridgeServer::PrivateFolder::PrivateFolder(const std::filesystem::path& parent) {
  // mkdtemp makes the folder with mode 0700 under a name nobody can guess.
  std::string pattern = (parent / "tavrin-XXXXXX").string();
  // mkdtemp writes the chosen name over the X characters, so pattern holds the real path
  // afterwards.
  if (!::mkdtemp(pattern.data())) throw systemError("mkdtemp " + pattern);
  path_ = pattern;
}

// rmdir removes only an empty folder. It works because the server's destructor body unlinks the
// socket before its member folder_ is destroyed.
BridgeServer::PrivateFolder::~PrivateFolder() { ::rmdir(path_.c_str()); }

BridgeServer::BridgeServer(platform::MainQueue& queue, BridgePages& pages, OriginPolicy policy,
                           const std::filesystem::path& parent, BridgeLimits limits)
    : queue_(queue), pages_(pages), policy_(std::move(policy)), limits_(limits), folder_(parent) {
  path_ = folder_.path() / "bridge.sock";
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // Equal size is refused too, since strcpy below also writes the terminating zero.
  if (path_.native().size() >= sizeof address.sun_path)
    throw std::runtime_error("socket path too long: " + path_.string());
  std::strcpy(address.sun_path, path_.c_str());

  listener_.reset(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!listener_.valid()) throw systemError("socket");
  // Made with no rights for anybody else from the start, then owner read and write.
  mode_t previous = ::umask(0177);
  // The umask turns 0777 into 0600 for the new socket. It applies to the whole process, so it is
  // put back at once, before the result is looked at.
  int bound = ::bind(listener_.get(), reinterpret_cast<sockaddr*>(&address), sizeof address);
  ::umask(previous);
  if (bound != 0) throw systemError("bind " + path_.string());
  if (::chmod(path_.c_str(), 0600) != 0 || ::listen(listener_.get(), 16) != 0) {
    // The error is taken before unlink can overwrite errno. The unlink is needed here because the
    // server's destructor does not run when its constructor throws, and folder_ could not be
    // removed with the socket in it.
    auto error = systemError("listen " + path_.string());
    ::unlink(path_.c_str());
    throw error;
  }
  backoffTimer_ = std::make_unique<platform::LoopTimer>(queue_, [this] { watchListener(); });
  watchListener();
}

BridgeServer::~BridgeServer() {
  // The timer and the watch hold callbacks on this object, so they go before the state those
  // callbacks use.
  backoffTimer_.reset();
  acceptWatch_.reset();
  connections_.clear();
  ::unlink(path_.c_str());
}

BridgeStartup BridgeServer::startup() {
  tokens_.push_back(randomHex(32));
  return BridgeStartup{path_.string(), tokens_.back(), policy_.publicFolder().string(),
                       policy_.origins()};
}

void BridgeServer::watchListener() {
  acceptWatch_ = queue_.watchReadable(listener_.get(), [this] { accept(); });
}

// A connection still queued keeps the listener readable, so the watch must be dropped or accept()
// would be called again at once. Successive failures wait 50, 100, 200, 400, 800 and then 1000 ms.
void BridgeServer::backOff() {
  log::warning("bridge: no descriptor left for a connection; waiting %lld ms",
               static_cast<long long>(backoff_.count()));
  acceptWatch_.reset();
  backoffTimer_->arm(backoff_);
  backoff_ = std::min(backoff_ * 2, kMaxAcceptBackoff);
}

size_t BridgeServer::waitingConnections() const {
  return static_cast<size_t>(std::count_if(connections_.begin(), connections_.end(),
                                           [](const auto& each) { return !each->isGreeted(); }));
}

void BridgeServer::accept() {
  // Takes all queued connections in one go; the listener does not block, so an empty queue ends
  // the loop with an error from accept4.
  for (;;) {
    platform::FileDescriptor peer(
        ::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
    if (!peer.valid()) {
      if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) backOff();
      return;
    }
    backoff_ = kAcceptBackoff;
    // Refused without a log line: a flood of them would flood the log too.
    if (waitingConnections() >= kMaxWaitingConnections) continue;
    ucred credentials{};
    socklen_t size = sizeof credentials;
    if (::getsockopt(peer.get(), SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0 ||
        credentials.uid != ::getuid()) {
      log::warning("bridge: refused a connection from another user");
      continue;
    }
    auto connection = std::make_shared<BridgeConnection>(
        std::move(peer), queue_, pages_, policy_, tokens_,
        [this](BridgeConnection& gone) { closed(gone); }, limits_);
    // Listed before it starts, so that closed() finds it even if the connection ends during
    // start().
    connections_.push_back(connection);
    connection->start();
  }
}

void BridgeServer::closed(BridgeConnection& connection) {
  // The connection's own handler may be running; it keeps itself alive until it returns.
  connections_.erase(std::remove_if(connections_.begin(), connections_.end(),
                                    [&](const auto& each) { return each.get() == &connection; }),
                     connections_.end());
}

}  // namespace tavrin::bridge

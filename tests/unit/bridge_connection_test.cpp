// One connection of the bridge server against a peer that holds the web process's end of it
// (the socket, the shared region and its doorbell) and sends whatever a test wants: frames
// that arrive while another frame is handled, and a peer that stops reading.
#include "bridge/bridge_connection.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <thread>

#include "bridge/bridge_pages.h"
#include "bridge/bridge_server.h"
#include "bridge/web_view_delegate.h"
#include "channel/wire_reader.h"
#include "platform/log.h"
#include "tests/unit/bridge_fixture.h"

namespace tavrin::bridge {
namespace {

using protocol::Kind;
using protocol::Tag;

// `hold` runs a nested main loop while it is "shown", as a modal panel does, and the test acts
// on the connection from inside it; `fill` answers a long text and counts.
class ProbeObject final : public BridgeObject {
 public:
  const BridgeClass& bridgeClass() const override {
    static const BridgeClass table = ExposureOf<ProbeObject>("ProbeObject")
                                         .operation("hold", &ProbeObject::hold)
                                         .operation("fill:", &ProbeObject::fill, "fill");
    return table;
  }

  void hold() {
    if (++entered > 1) return;
    if (whileShown) whileShown();
    // The loop turns as it does while the user looks at the panel; what the peer sent or
    // rang is ready before the first turn.
    for (int turn = 0; turn < 3; ++turn) queue->runOnce(std::chrono::milliseconds(0));
    if (afterTurns) afterTurns();
  }
  std::string fill(double length) {
    ++filled;
    return std::string(static_cast<size_t>(length), 'w');
  }

  platform::headless::HeadlessMainQueue* queue = nullptr;
  std::function<void()> whileShown;
  std::function<void()> afterTurns;
  int entered = 0;
  size_t filled = 0;
};

// The web process's end of one connection, driven by hand from the main thread.
class Peer {
 public:
  Peer(const std::filesystem::path& socketPath, platform::headless::HeadlessMainQueue& queue)
      : queue_(queue) {
    socket_.reset(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socketPath.c_str(), sizeof address.sun_path - 1);
    if (::connect(socket_.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
      socket_.reset();
  }

  // Greets with the token and takes the shared region and its doorbell.
  bool greet(std::string_view token) {
    WireWriter out;
    out.begin(Kind::Hello);
    out.u32(protocol::kVersion);
    out.text(token);
    out.end();
    out.begin(Kind::Share);
    out.end();
    send(out);
    std::vector<platform::FileDescriptor> descriptors;
    bool answered = queue_.runUntil(
        [&] {
          receive(&descriptors);
          return frames_.size() >= 2;
        },
        std::chrono::seconds(10));
    if (!answered || frames_[0].kind != Kind::Welcome || frames_[1].kind != Kind::Shared ||
        descriptors.size() != 2)
      return false;
    frames_.clear();
    region_ = SharedRegion::adopt(std::move(descriptors[0]));
    doorbell_ = std::move(descriptors[1]);
    return region_ != nullptr;
  }

  void send(const WireWriter& frames) {
    std::string_view bytes = frames.bytes();
    while (!bytes.empty()) {
      ssize_t sent = ::send(socket_.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (sent <= 0) break;
      bytes.remove_prefix(static_cast<size_t>(sent));
    }
  }

  // Writes one request into the region and rings, telling the application that frames went
  // over the socket before it.
  void ring(const WireWriter& request) {
    SharedHeader& header = region_->header();
    std::memcpy(region_->requestSlot(), request.bytes().data(), request.size());
    header.requestLength.store(static_cast<std::uint32_t>(request.size()));
    header.socketFramesFirst.store(1);
    header.requestSequence.store(++sequence_);
    std::uint64_t one = 1;
    EXPECT_EQ(::write(doorbell_.get(), &one, sizeof one), 8);
  }
  bool answeredInRegion() const { return region_->header().answerSequence.load() == sequence_; }
  // The kind and the message (or text result) of the region's answer.
  std::pair<Kind, std::string> regionAnswer() const {
    std::uint32_t length = region_->header().answerLength.load();
    if (length < protocol::kHeaderSize || length > SharedRegion::kSlotSize)
      return {Kind::Hello, ""};
    return decode(static_cast<Kind>(region_->answerSlot()[4]),
                  std::string_view(region_->answerSlot() + 5, length - 5));
  }
  // Rings and waits for the answer in the region.
  std::pair<Kind, std::string> call(const WireWriter& request) {
    ring(request);
    if (!queue_.runUntil([&] { return answeredInRegion(); }, std::chrono::seconds(10)))
      return {Kind::Hello, "no answer"};
    return regionAnswer();
  }

  struct Frame {
    Kind kind;
    std::string body;
  };
  // Reads what the socket has, without waiting; answers the bytes read.
  size_t receive(std::vector<platform::FileDescriptor>* descriptors = nullptr) {
    size_t total = 0;
    for (;;) {
      char bytes[64 * 1024];
      iovec room{bytes, sizeof bytes};
      alignas(cmsghdr) char control[CMSG_SPACE(2 * sizeof(int))];
      msghdr message{};
      message.msg_iov = &room;
      message.msg_iovlen = 1;
      message.msg_control = control;
      message.msg_controllen = sizeof control;
      ssize_t got = ::recvmsg(socket_.get(), &message, MSG_DONTWAIT);
      if (got <= 0) break;
      total += static_cast<size_t>(got);
      input_.append(bytes, static_cast<size_t>(got));
      for (cmsghdr* each = CMSG_FIRSTHDR(&message); each; each = CMSG_NXTHDR(&message, each))
        for (size_t i = 0; i < (each->cmsg_len - CMSG_LEN(0)) / sizeof(int); ++i) {
          int fd;
          std::memcpy(&fd, CMSG_DATA(each) + i * sizeof(int), sizeof fd);
          if (descriptors) descriptors->emplace_back(fd);
        }
    }
    for (;;) {
      auto length = WireReader::completeFrame(input_);
      if (!length || *length == 0) break;
      frames_.push_back(Frame{static_cast<Kind>(input_[4]), input_.substr(5, *length - 5)});
      input_.erase(0, *length);
    }
    return total;
  }
  // The frames read so far that answer requests (not the scripts sent unasked).
  std::vector<std::pair<Kind, std::string>> answers() const {
    std::vector<std::pair<Kind, std::string>> out;
    for (const Frame& each : frames_)
      if (each.kind != Kind::Evaluate && each.kind != Kind::Grant)
        out.push_back(decode(each.kind, each.body));
    return out;
  }
  size_t evaluations() const {
    size_t count = 0;
    for (const Frame& each : frames_) count += each.kind == Kind::Evaluate ? 1 : 0;
    return count;
  }
  bool isClosedByApplication() {
    pollfd watched{socket_.get(), POLLIN, 0};
    if (::poll(&watched, 1, 0) <= 0) return false;
    char byte;
    ssize_t got = ::recv(socket_.get(), &byte, 1, MSG_DONTWAIT | MSG_PEEK);
    return got == 0;
  }

 private:
  // A Result's text value (class descriptions skipped), or a failure's message.
  static std::pair<Kind, std::string> decode(Kind kind, std::string_view body) {
    WireReader in(body);
    if (kind != Kind::Result) return {kind, std::string(in.text())};
    for (std::uint32_t n = in.u32(); n > 0 && in.ok(); --n) {
      in.u32();
      in.text();
      for (std::uint32_t ops = in.u32(); ops > 0 && in.ok(); --ops) in.text();
      for (std::uint32_t fields = in.u32(); fields > 0 && in.ok(); --fields) in.text(), in.u8();
    }
    Tag tag = in.tag();
    return {kind, tag == Tag::Text ? std::string(in.text()) : std::string()};
  }

  platform::headless::HeadlessMainQueue& queue_;
  platform::FileDescriptor socket_;
  std::unique_ptr<SharedRegion> region_;
  platform::FileDescriptor doorbell_;
  std::uint32_t sequence_ = 0;
  std::string input_;
  std::vector<Frame> frames_;
};

class Connection : public ::testing::Test {
 protected:
  // Small bounds, so that a test fills them quickly.
  static constexpr BridgeLimits kLimits{1 << 20, 4 << 20};

  Connection() {
    probe->queue = &queue;
    std::vector<BridgeObjectFactory> factories{
        {"echo", 0, [](const BridgeObjectContext& context) { return test::makeEcho(context); }, {}},
        {"probe", 0, [this](const BridgeObjectContext&) { return probe; }, {}}};
    delegate = std::make_unique<WebViewDelegate>(fixture.shell, fixture.webView,
                                                 std::make_shared<BridgeObjectTable>(factories));
    registration = pages.add(*delegate);
    server = std::make_unique<BridgeServer>(queue, pages, OriginPolicy(publicFolder(), {}),
                                            fixture.folder.path(), kLimits);
    token = server->startup().token;
    fixture.webView->announceBridgeToken(token);
  }

  std::string publicFolder() const { return fixture.bundle.publicPath().string(); }
  std::string pageUrl() const { return "file://" + publicFolder() + "/index.html"; }
  test::EchoObject& echo() { return static_cast<test::EchoObject&>(*delegate->object("echo")); }

  // A greeted peer whose page is installed, so that callbacks go back through it.
  std::unique_ptr<Peer> installedPeer() {
    auto peer = std::make_unique<Peer>(server->socketPath(), queue);
    if (!peer->greet(token)) return nullptr;
    WireWriter install;
    install.begin(Kind::Install);
    install.u64(fixture.webView->pageId());
    install.text(pageUrl());
    install.text("file://");
    install.end();
    peer->send(install);
    bool installed = queue.runUntil(
        [&] {
          peer->receive();
          return !peer->answers().empty();
        },
        std::chrono::seconds(10));
    if (!installed || peer->answers()[0].first != Kind::Result) return nullptr;
    return peer;
  }

  WireWriter call(std::string_view object, std::string_view name,
                  std::optional<std::string> text = {}) {
    WireWriter out;
    out.begin(Kind::Call);
    out.u64(fixture.webView->pageId());
    out.text(pageUrl());
    out.u64(delegate->handles().handleFor(delegate->object(std::string(object))));
    out.text(name);
    out.u32(text ? 1 : 0);
    if (text) {
      out.tag(Tag::Text);
      out.text(*text);
    }
    out.end();
    return out;
  }

  // A one-way frame that changes nothing.
  WireWriter releaseOfNothing() {
    WireWriter out;
    out.begin(Kind::Release);
    out.u64(fixture.webView->pageId());
    out.u64(999999);
    out.end();
    return out;
  }

  test::BridgeFixture fixture;
  platform::headless::HeadlessMainQueue& queue = fixture.platform.queue();
  std::shared_ptr<ProbeObject> probe = std::make_shared<ProbeObject>();
  BridgePages pages;
  std::unique_ptr<WebViewDelegate> delegate;
  std::unique_ptr<BridgePages::Registration> registration;
  std::unique_ptr<BridgeServer> server;
  std::string token;
};

TEST_F(Connection, NothingElseOfTheConnectionIsHandledWhileAFrameShowsAModalPanel) {
  // A frame's operation runs a nested loop; the peer sends or rings another request meanwhile.
  // That request is handled once the first is answered, and the first is handled once.
  enum class Way { Socket, Shared };
  struct Case {
    const char* what;
    Way heldWay;
    Way laterWay;
  };
  const Case cases[] = {
      {"a call over the socket, then a release over it and a ring", Way::Socket, Way::Shared},
      {"a call through shared memory, then a call over the socket", Way::Shared, Way::Socket},
  };
  for (const Case& each : cases) {
    SCOPED_TRACE(each.what);
    auto peer = installedPeer();
    ASSERT_NE(peer, nullptr);
    probe->entered = 0;
    echo().counter = 0;
    double echoedWhileShown = -1;
    auto send = [&](Way way, const WireWriter& request) {
      way == Way::Socket ? peer->send(request) : peer->ring(request);
    };
    probe->whileShown = [&] {
      // A ring that follows frames sent over the socket, as releases are sent.
      if (each.laterWay == Way::Shared) peer->send(releaseOfNothing());
      send(each.laterWay, call("echo", "echo", "later"));
    };
    probe->afterTurns = [&] { echoedWhileShown = echo().counter; };
    send(each.heldWay, call("probe", "hold"));

    bool bothAnswered = queue.runUntil(
        [&] {
          peer->receive();
          return peer->answeredInRegion() && peer->answers().size() >= 2;
        },
        std::chrono::seconds(10));
    EXPECT_TRUE(bothAnswered);
    EXPECT_EQ(probe->entered, 1) << "the held frame was handled again";
    EXPECT_EQ(echoedWhileShown, 0) << "the later request was handled inside the nested loop";
    EXPECT_EQ(echo().counter, 1);
    // The socket carries the Install's answer, then the one that went over it.
    auto answers = peer->answers();
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_EQ(answers[1].first, Kind::Result);
    EXPECT_EQ(peer->regionAnswer().first, Kind::Result);
    std::string later =
        each.laterWay == Way::Socket ? answers[1].second : peer->regionAnswer().second;
    EXPECT_EQ(later, "text:later");
    EXPECT_FALSE(peer->isClosedByApplication());
  }
}

TEST_F(Connection, CallsThroughSharedMemoryFailWhileThePeerLeavesTooMuchUnread) {
  auto peer = installedPeer();
  ASSERT_NE(peer, nullptr);
  // Each call posts a callback of 20 KB; the peer reads none of them.
  const std::string name(20000, 'c');
  const std::string argument = R"({"callback":")" + name + R"("})";
  size_t accepted = 0;
  std::pair<Kind, std::string> refused;
  for (size_t i = 0; i < 10 * kLimits.mostQueued / name.size(); ++i) {
    auto answer = peer->call(call("echo", "callBack_", argument));
    if (answer.first != Kind::Result) {
      refused = answer;
      break;
    }
    ++accepted;
  }
  EXPECT_EQ(refused.first, Kind::Failure);
  EXPECT_NE(refused.second.find("has read"), std::string::npos) << refused.second;
  // About the bound was kept for it, with what the sockets themselves hold beside it.
  EXPECT_GE(accepted * name.size(), kLimits.mostQueued);
  EXPECT_LE(accepted * name.size(), 3 * kLimits.mostQueued);

  // Once it has read them, its calls are served again.
  EXPECT_TRUE(queue.runUntil(
      [&] {
        peer->receive();
        return peer->evaluations() == accepted;
      },
      std::chrono::seconds(10)));
  EXPECT_EQ(peer->call(call("echo", "echo", "again")).second, "text:again");
  EXPECT_FALSE(peer->isClosedByApplication());
}

TEST_F(Connection, RequestsOverTheSocketWaitUnreadWhileThePeerLeavesTooMuchUnread) {
  auto peer = installedPeer();
  ASSERT_NE(peer, nullptr);
  // The peer sends all its requests at once and reads none of their answers of 100 KB.
  const size_t answer = 100000;
  const size_t requests = 10 * kLimits.mostQueued / answer;
  WireWriter all;
  for (size_t i = 0; i < requests; ++i) {
    all.begin(Kind::Call);
    all.u64(fixture.webView->pageId());
    all.text(pageUrl());
    all.u64(delegate->handles().handleFor(probe));
    all.text("fill");
    all.u32(1);
    all.tag(Tag::Number);
    all.f64(static_cast<double>(answer));
    all.end();
  }
  peer->send(all);
  const size_t bound = kLimits.mostQueued / answer;
  EXPECT_TRUE(queue.runUntil([&] { return probe->filled >= bound; }, std::chrono::seconds(10)));
  for (int turn = 0; turn < 3; ++turn) queue.runOnce(std::chrono::milliseconds(0));
  // The bound, and what the socket itself holds beside it.
  EXPECT_LT(probe->filled, requests / 2) << "served without the peer reading";

  // As it reads, the rest is served, in order.
  EXPECT_TRUE(queue.runUntil(
      [&] {
        peer->receive();
        return peer->answers().size() == requests + 1;
      },
      std::chrono::seconds(20)));
  EXPECT_EQ(probe->filled, requests);
  auto answers = peer->answers();
  for (size_t i = 1; i < answers.size(); ++i) {
    ASSERT_EQ(answers[i].first, Kind::Result) << i;
    ASSERT_EQ(answers[i].second.size(), answer) << i;
  }
}

TEST_F(Connection, CallbacksPostedFromAnotherThreadCountAgainstTheBoundWhileTheyWait) {
  auto peer = installedPeer();
  ASSERT_NE(peer, nullptr);
  auto connection =
      std::dynamic_pointer_cast<BridgeConnection>(delegate->context().scripts->sink());
  ASSERT_NE(connection, nullptr);
  const size_t before = connection->queuedBytes();
  // More than the bound, posted from a thread while the main loop does not turn: all of it
  // waits in the main queue.
  const std::string name(100000, 't');
  const size_t count = 2 * kLimits.mostQueued / name.size();
  std::thread poster([&] {
    for (size_t i = 0; i < count; ++i)
      UtilTool::postCallback(delegate->context(), name, Json{{"n", i}});
  });
  poster.join();
  EXPECT_GE(connection->queuedBytes() - before, count * name.size());
  auto refused = peer->call(call("echo", "echo", "while they wait"));
  EXPECT_EQ(refused.first, Kind::Failure) << refused.second;

  // Handed to the connection, each counts once; read by the peer, none is left.
  EXPECT_TRUE(queue.runUntil(
      [&] {
        peer->receive();
        return peer->evaluations() == count;
      },
      std::chrono::seconds(10)));
  EXPECT_LE(connection->queuedBytes(), before + name.size());
  EXPECT_EQ(peer->call(call("echo", "echo", "again")).second, "text:again");
}

TEST_F(Connection, APeerThatReadsNothingWhileScriptsAreSentUnaskedIsDropped) {
  auto peer = installedPeer();
  ASSERT_NE(peer, nullptr);
  log::SystemLogCapture log;
  // Callbacks posted outside any call, as a plug-in task posts them; nobody reads them.
  const std::string name(100000, 'u');
  for (size_t i = 0; i < 2 * kLimits.mostUnread / name.size(); ++i)
    UtilTool::postCallback(delegate->context(), name, Json{{"n", i}});
  EXPECT_TRUE(
      queue.runUntil([&] { return server->connectionCount() == 0; }, std::chrono::seconds(10)));
  // What no longer fits goes through the web view, once the queue has run what waits in it.
  queue.drain();
  EXPECT_FALSE(fixture.webView->evaluated.empty());
  bool logged = false;
  for (const std::string& line : log.lines())
    logged = logged || line.find("left") != std::string::npos;
  EXPECT_TRUE(logged);
}

}  // namespace
}  // namespace tavrin::bridge

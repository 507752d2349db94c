#pragma once
// The application's bridge server on a headless web view, and a client that speaks to it frame
// by frame: what the server tests have in common.
#include "bridge/bridge_server.h"
#include "platform/log.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <time.h>

#include <fcntl.h>

#include <cstring>
#include <future>
#include <thread>

#include "bridge/bridge_pages.h"
#include "bridge/web_view_delegate.h"
#include "channel/bridge_client.h"
#include "channel/wire_reader.h"
#include "tests/unit/bridge_fixture.h"

namespace tavrin::bridge {

using protocol::Kind;
using protocol::Tag;

// A decoded answer of the application.
struct Answer {
  Kind kind = Kind::Failure;
  std::string message;
  std::vector<std::string> classNames;
  std::map<std::uint32_t, std::vector<std::string>> operations;
  Tag tag = Tag::Undefined;
  std::string text;
  double number = 0;
  std::uint64_t handle = 0;
  std::uint32_t classId = 0;
  std::vector<std::pair<std::string, std::uint64_t>> settled;
};

inline Answer decode(Kind kind, std::string_view body, bool install = false) {
  Answer answer;
  answer.kind = kind;
  WireReader in(body);
  if (kind != Kind::Result) {
    answer.message = std::string(in.text());
    return answer;
  }
  for (std::uint32_t n = in.u32(); n > 0; --n) {
    std::uint32_t id = in.u32();
    answer.classNames.emplace_back(in.text());
    for (std::uint32_t ops = in.u32(); ops > 0; --ops)
      answer.operations[id].emplace_back(in.text());
    for (std::uint32_t fields = in.u32(); fields > 0; --fields) in.text(), in.u8();
  }
  auto readValue = [&](Answer& into) {
    into.tag = in.tag();
    if (into.tag == Tag::Text) into.text = std::string(in.text());
    if (into.tag == Tag::Number) into.number = in.f64();
    if (into.tag == Tag::List) into.number = in.u32();  // only empty lists in these tests
    if (into.tag == Tag::Object) into.handle = in.u64(), into.classId = in.u32();
  };
  readValue(answer);
  if (install) {
    for (std::uint32_t n = in.u32(); n > 0; --n) {
      std::string name(in.text());
      Answer field;
      readValue(field);
      answer.settled.emplace_back(name, field.handle);
    }
  }
  EXPECT_TRUE(in.ok() && in.atEnd());
  return answer;
}

class Server : public ::testing::Test {
 protected:
  Server() {
    BridgeObjectFactory echo{
        "echo", 0, [](const BridgeObjectContext& context) { return test::makeEcho(context); }, {}};
    delegate = std::make_unique<WebViewDelegate>(
        fixture.shell, fixture.webView, std::make_shared<BridgeObjectTable>(std::vector{echo}));
    registration = pages.add(*delegate);
    server = std::make_unique<BridgeServer>(queue, pages,
                                            OriginPolicy(publicFolder(), {"http://127.0.0.1:8123"}),
                                            fixture.folder.path());
    token = server->startup().token;
    fixture.webView->announceBridgeToken(token);
  }

  std::string publicFolder() const { return fixture.bundle.publicPath().string(); }
  std::string pageUrl() const { return "file://" + publicFolder() + "/index.html"; }

  // Runs `client` in its own thread while the main thread serves; answers what it answered.
  template <typename F>
  auto withClient(F client) {
    auto result = std::async(std::launch::async, client);
    EXPECT_TRUE(queue.runUntil(
        [&] { return result.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
        std::chrono::seconds(20)));
    return result.get();
  }

  std::unique_ptr<BridgeClient> connect() {
    return BridgeClient::connect(server->socketPath(), token);
  }

  static Answer exchange(BridgeClient& client, const WireWriter& request, bool install = false) {
    Kind kind;
    std::string_view body;
    if (!client.exchange(request, kind, body)) return Answer{Kind::Hello, "connection failed"};
    return decode(kind, body, install);
  }

  // `origin` is the document's security origin; by default the one its URL gives it.
  WireWriter installRequest(std::string_view url, std::optional<std::string> origin = {},
                            std::optional<std::uint64_t> pageId = {}) {
    if (!origin)
      origin =
          url.substr(0, 5) == "file:" ? "file://" : OriginPolicy::originOf(url).value_or("null");
    WireWriter out;
    out.begin(Kind::Install);
    out.u64(pageId.value_or(fixture.webView->pageId()));
    out.text(url);
    out.text(*origin);
    out.end();
    return out;
  }

  WireWriter callRequest(std::uint64_t handle, std::string_view name,
                         std::function<void(WireWriter&)> arguments, std::uint32_t count,
                         std::string_view url = {}) {
    WireWriter out;
    out.begin(Kind::Call);
    out.u64(fixture.webView->pageId());
    out.text(url.empty() ? pageUrl() : url);
    out.u64(handle);
    out.text(name);
    out.u32(count);
    if (arguments) arguments(out);
    out.end();
    return out;
  }

  test::BridgeFixture fixture;
  platform::headless::HeadlessMainQueue& queue = fixture.platform.queue();
  BridgePages pages;
  std::unique_ptr<WebViewDelegate> delegate;
  std::unique_ptr<BridgePages::Registration> registration;
  std::unique_ptr<BridgeServer> server;
  // The token of the web process that shows the fixture's page.
  std::string token;
};

// A socket connected to the server that has said nothing yet, as any local process may make.
inline platform::FileDescriptor rawConnection(const std::filesystem::path& path) {
  platform::FileDescriptor fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  if (::connect(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) fd.reset();
  return fd;
}

// True once the peer has closed the connection (reads end of file or fail).
inline bool closedByPeer(int fd) {
  char byte;
  ssize_t got = ::recv(fd, &byte, 1, MSG_DONTWAIT);
  return got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
}

}  // namespace tavrin::bridge

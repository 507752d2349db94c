// The application's end of the bridge socket, driven by a real client in another thread as a
// web process would drive it.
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
namespace {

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

Answer decode(Kind kind, std::string_view body, bool install = false) {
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

TEST_F(Server, TheSocketIsTheOwnersAlone) {
  struct stat info {};
  ASSERT_EQ(::stat(server->socketPath().c_str(), &info), 0);
  EXPECT_TRUE(S_ISSOCK(info.st_mode));
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  EXPECT_EQ(server->startup().token.size(), 64u);
  // In a folder of its own, the owner's alone, that holds nothing else.
  std::filesystem::path folder = server->socketFolder();
  EXPECT_EQ(folder.parent_path(), fixture.folder.path());
  EXPECT_EQ(server->socketPath().parent_path(), folder);
  ASSERT_EQ(::lstat(folder.c_str(), &info), 0);
  EXPECT_TRUE(S_ISDIR(info.st_mode));
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  auto path = server->socketPath();
  server.reset();
  EXPECT_FALSE(std::filesystem::exists(path)) << "removed with the server";
  EXPECT_FALSE(std::filesystem::exists(folder)) << "removed with the server";
}

TEST_F(Server, RefusesAClientWithoutTheToken) {
  bool connected =
      withClient([&] { return BridgeClient::connect(server->socketPath(), "wrong") != nullptr; });
  EXPECT_FALSE(connected);
  queue.runUntil([&] { return server->connectionCount() == 0; }, std::chrono::seconds(5));
  EXPECT_EQ(server->connectionCount(), 0u);
}

TEST_F(Server, InstallsTheRootAndCallsItsObjects) {
  Answer install, echo, classes;
  withClient([&] {
    auto client = connect();
    if (!client) return 0;
    install = exchange(*client, installRequest(pageUrl()), true);
    std::uint64_t echoHandle = install.settled.empty() ? 0 : install.settled[0].second;
    echo = exchange(*client, callRequest(
                                 echoHandle, "echo",
                                 [](WireWriter& out) {
                                   out.tag(Tag::Text);
                                   out.text("hello");
                                 },
                                 1));
    return 0;
  });
  ASSERT_EQ(install.kind, Kind::Result) << install.message;
  EXPECT_EQ(install.handle, WebViewDelegate::kRootHandle);
  EXPECT_EQ(install.classNames, (std::vector<std::string>{"WebViewDelegate", "EchoObject"}));
  ASSERT_EQ(install.settled.size(), 1u);
  EXPECT_EQ(install.settled[0].first, "echo");
  ASSERT_EQ(echo.kind, Kind::Result) << echo.message;
  EXPECT_EQ(echo.tag, Tag::Text);
  EXPECT_EQ(echo.text, "text:hello");
  EXPECT_TRUE(echo.classNames.empty()) << "each class is described once per connection";
  EXPECT_EQ(static_cast<test::EchoObject&>(*delegate->object("echo")).counter, 1);
}

TEST_F(Server, AnswersUnknownObjectsNamesAndFailures) {
  std::vector<Answer> answers;
  withClient([&] {
    auto client = connect();
    if (!client) return 0;
    Answer install = exchange(*client, installRequest(pageUrl()), true);
    std::uint64_t echo = install.settled.at(0).second;
    answers.push_back(exchange(*client, callRequest(echo, "noSuchName", {}, 0)));
    answers.push_back(exchange(*client, callRequest(999, "echo", {}, 0)));
    answers.push_back(exchange(*client, callRequest(
                                            echo, "fail_",
                                            [](WireWriter& out) {
                                              out.tag(Tag::Text);
                                              out.text("it broke");
                                            },
                                            1)));
    answers.push_back(exchange(*client, callRequest(echo, "secret", {}, 0)));
    answers.push_back(exchange(*client, callRequest(WebViewDelegate::kRootHandle, "echo", {}, 0)));
    // Still served after all of these.
    answers.push_back(exchange(*client, callRequest(echo, "nothing", {}, 0)));
    return 0;
  });
  ASSERT_EQ(answers.size(), 6u);
  for (size_t i = 0; i < 5; ++i) EXPECT_EQ(answers[i].kind, Kind::Failure) << i;
  EXPECT_EQ(answers[0].message, "EchoObject has no operation named noSuchName");
  EXPECT_EQ(answers[2].message, "it broke");
  EXPECT_EQ(answers[5].kind, Kind::Result);
  EXPECT_EQ(answers[5].tag, Tag::Undefined);
}

TEST_F(Server, FramesOfOtherOriginsNeverReachTheObjects) {
  Answer install, call;
  withClient([&] {
    auto client = connect();
    if (!client) return 0;
    install = exchange(*client, installRequest("http://127.0.0.1:9999/frame.html"), true);
    Answer own = exchange(*client, installRequest(pageUrl()), true);
    call = exchange(
        *client, callRequest(own.settled.at(0).second, "echo", {}, 0, "http://127.0.0.1:9999/x"));
    return 0;
  });
  EXPECT_EQ(install.kind, Kind::Refused);
  EXPECT_EQ(call.kind, Kind::Failure);
  EXPECT_EQ(static_cast<test::EchoObject&>(*delegate->object("echo")).counter, 0);
}

TEST_F(Server, PassesNativeObjectsBackAndForth) {
  Answer object, same;
  withClient([&] {
    auto client = connect();
    if (!client) return 0;
    std::uint64_t echo = exchange(*client, installRequest(pageUrl()), true).settled.at(0).second;
    object = exchange(*client, callRequest(echo, "self$_object", {}, 0));
    same = exchange(*client, callRequest(
                                 echo, "same_",
                                 [&](WireWriter& out) {
                                   out.tag(Tag::Object);
                                   out.u64(object.handle);
                                 },
                                 1));
    return 0;
  });
  EXPECT_EQ(object.tag, Tag::Object);
  EXPECT_EQ(same.number, 1);
}

TEST_F(Server, ReadsAndAssignsFields) {
  Answer read, unknown;
  withClient([&] {
    auto client = connect();
    if (!client) return 0;
    std::uint64_t echo = exchange(*client, installRequest(pageUrl()), true).settled.at(0).second;
    WireWriter set;
    set.begin(Kind::SetField);
    set.u64(fixture.webView->pageId());
    set.text(pageUrl());
    set.u64(echo);
    set.text("counter");
    set.tag(Tag::Number);
    set.f64(41);
    set.end();
    exchange(*client, set);
    for (auto [name, into] : {std::pair{"counter", &read}, std::pair{"self", &unknown}}) {
      WireWriter get;
      get.begin(Kind::GetField);
      get.u64(fixture.webView->pageId());
      get.text(pageUrl());
      get.u64(echo);
      get.text(name);
      get.end();
      *into = exchange(*client, get);
    }
    return 0;
  });
  EXPECT_EQ(read.number, 41);
  EXPECT_EQ(unknown.kind, Kind::Result);
  EXPECT_EQ(unknown.tag, Tag::Undefined) << "a hidden field reads as undefined";
}

TEST_F(Server, CarriesLargeTextsBothWays) {
  std::string big(6 << 20, 'x');
  big[12345] = '\xc3', big[12346] = '\xa9';
  Answer echo;
  withClient([&] {
    auto client = connect();
    if (!client) return 0;
    std::uint64_t handle = exchange(*client, installRequest(pageUrl()), true).settled.at(0).second;
    echo = exchange(*client, callRequest(
                                 handle, "echo",
                                 [&](WireWriter& out) {
                                   out.tag(Tag::Text);
                                   out.text(big);
                                 },
                                 1));
    return 0;
  });
  EXPECT_EQ(echo.text.size(), big.size() + 5);
  EXPECT_EQ(echo.text, "text:" + big);
}

TEST_F(Server, CallbacksGoBackOverTheConnectionThatInstalledThePage) {
  std::unique_ptr<BridgeClient> client = withClient([&] {
    auto connected = connect();
    if (connected) exchange(*connected, installRequest(pageUrl()), true);
    return connected;
  });
  ASSERT_NE(client, nullptr);
  UtilTool::EvalJsWithWebView(delegate->context(), "first", Json{{"n", 1}});
  UtilTool::EvalJsWithWebView(delegate->context(), "second", Json{{"n", 2}});
  queue.drain();
  EXPECT_TRUE(fixture.webView->evaluated.empty()) << "not through the web view";

  // They arrive while the client waits for an answer: it keeps them for later, in order.
  Answer answer = withClient([&] {
    return exchange(*client, callRequest(delegate->handles().handleFor(delegate->object("echo")),
                                         "nothing", {}, 0));
  });
  EXPECT_EQ(answer.kind, Kind::Result);
  std::vector<BridgeClient::Evaluation> scripts;
  ASSERT_TRUE(client->takeUnasked(scripts));
  ASSERT_EQ(scripts.size(), 2u);
  EXPECT_EQ(scripts[0].script, R"(first({"n":1});)");
  EXPECT_EQ(scripts[1].script, R"(second({"n":2});)");
  EXPECT_EQ(scripts[0].pageId, fixture.webView->pageId());

  // Once the web process has gone, the web view evaluates them.
  client.reset();
  queue.runUntil([&] { return server->connectionCount() == 0; }, std::chrono::seconds(5));
  UtilTool::EvalJsWithWebView(delegate->context(), "third", Json{{"n", 3}});
  queue.drain();
  EXPECT_EQ(fixture.webView->evaluated, std::vector<std::string>{R"(third({"n":3});)"});
}

TEST_F(Server, AFileGrantReachesThePageAheadOfTheCallbackThatHandsItTheFile) {
  GrantedFiles granted;
  std::unique_ptr<BridgeClient> client = withClient([&] {
    auto connected = connect();
    if (connected) exchange(*connected, installRequest(pageUrl()), true);
    return connected;
  });
  ASSERT_NE(client, nullptr);
  client->setGrantedFiles(&granted);
  const BridgeObjectContext& context = delegate->context();
  context.scripts->grantFileLoad(*fixture.webView, "/data/a b.png");
  UtilTool::EvalJsWithWebView(context, "opened", Json{{"n", 1}});
  queue.drain();
  // The web view carries it too, in order with what is evaluated through it.
  EXPECT_EQ(fixture.webView->granted, std::vector<std::string>{"/data/a b.png"});

  // Sent during a call, it is in force once the callback is handed over to run.
  Answer answer = withClient([&] {
    return exchange(*client, callRequest(delegate->handles().handleFor(delegate->object("echo")),
                                         "nothing", {}, 0));
  });
  EXPECT_EQ(answer.kind, Kind::Result);
  std::vector<BridgeClient::Evaluation> scripts;
  ASSERT_TRUE(client->takeUnasked(scripts));
  ASSERT_EQ(scripts.size(), 1u);
  EXPECT_EQ(scripts[0].script, R"(opened({"n":1});)");
  std::uint64_t page = fixture.webView->pageId();
  EXPECT_TRUE(granted.allows(page, "file:///data/a%20b.png"));
  EXPECT_FALSE(granted.allows(page + 1, "file:///data/a%20b.png"));

  // Between calls, the grant is read with the callback that follows it.
  context.scripts->grantFileLoad(*fixture.webView, "/data/later.png");
  UtilTool::EvalJsWithWebView(context, "later", Json{{"n", 2}});
  queue.drain();
  scripts.clear();
  EXPECT_TRUE(queue.runUntil([&] { return client->takeUnasked(scripts) && scripts.size() == 1; },
                             std::chrono::seconds(5)));
  EXPECT_TRUE(granted.allows(page, "file:///data/later.png"));
}

TEST_F(Server, AGoneClientIsDropped) {
  std::unique_ptr<BridgeClient> client = withClient([&] { return connect(); });
  ASSERT_NE(client, nullptr);
  EXPECT_EQ(server->connectionCount(), 1u);
  client.reset();
  EXPECT_TRUE(
      queue.runUntil([&] { return server->connectionCount() == 0; }, std::chrono::seconds(5)));
}

// A socket connected to the server that has said nothing yet, as any local process may make.
platform::FileDescriptor rawConnection(const std::filesystem::path& path) {
  platform::FileDescriptor fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  if (::connect(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) fd.reset();
  return fd;
}

// True once the peer has closed the connection (reads end of file or fail).
bool closedByPeer(int fd) {
  char byte;
  ssize_t got = ::recv(fd, &byte, 1, MSG_DONTWAIT);
  return got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
}

double threadCpuSeconds() {
  timespec now{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + now.tv_nsec / 1e9;
}

TEST_F(Server, AFrameTooLongForAHandshakeEndsTheConnectionBeforeAnyToken) {
  auto peer = rawConnection(server->socketPath());
  ASSERT_TRUE(peer.valid());
  const unsigned char header[] = {0, 0, 0, 0x20,
                                  static_cast<unsigned char>(Kind::Hello)};  // 512 MiB
  ASSERT_EQ(::send(peer.get(), header, sizeof header, MSG_NOSIGNAL), 5);
  EXPECT_TRUE(queue.runUntil([&] { return closedByPeer(peer.get()); }, std::chrono::seconds(2)));
  EXPECT_EQ(server->connectionCount(), 0u);
}

TEST_F(Server, AHandshakeNotFinishedInTimeIsDropped) {
  auto silent = rawConnection(server->socketPath());
  auto partial = rawConnection(server->socketPath());
  ASSERT_TRUE(silent.valid() && partial.valid());
  const unsigned char header[] = {40, 0, 0, 0, static_cast<unsigned char>(Kind::Hello), 1, 0};
  ASSERT_EQ(::send(partial.get(), header, sizeof header, MSG_NOSIGNAL), 7);
  queue.runUntil([&] { return server->connectionCount() == 2; }, std::chrono::seconds(2));
  EXPECT_EQ(server->connectionCount(), 2u);
  EXPECT_TRUE(queue.runUntil([&] { return server->connectionCount() == 0; },
                             BridgeConnection::kHandshakeTimeout + std::chrono::seconds(5)));
  // A client that greets at once is unaffected.
  EXPECT_NE(withClient([&] { return connect(); }), nullptr);
}

TEST_F(Server, ConnectionsWaitingForTheirTokenAreCapped) {
  std::vector<platform::FileDescriptor> waiting;
  for (size_t i = 0; i < 3 * BridgeServer::kMaxWaitingConnections; ++i) {
    waiting.push_back(rawConnection(server->socketPath()));
    queue.runOnce(std::chrono::milliseconds(20));
  }
  queue.runUntil([&] { return false; }, std::chrono::milliseconds(300));
  EXPECT_EQ(server->connectionCount(), BridgeServer::kMaxWaitingConnections);
  size_t refused = 0;
  for (auto& each : waiting) refused += closedByPeer(each.get()) ? 1 : 0;
  EXPECT_EQ(refused, 2 * BridgeServer::kMaxWaitingConnections);
}

TEST_F(Server, WithoutDescriptorsTheListenerBacksOffInsteadOfSpinning) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizers' own checks need free descriptors";
#endif
  std::vector<platform::FileDescriptor> clients;
  for (int i = 0; i < 4; ++i) clients.push_back(rawConnection(server->socketPath()));
  rlimit saved{};
  ::getrlimit(RLIMIT_NOFILE, &saved);
  int highest = 0;
  for (int fd = 0; fd < 65536; ++fd)
    if (::fcntl(fd, F_GETFD) != -1) highest = fd;
  // No descriptor is left for accept(): the limit is just above the highest open one, and the
  // free numbers below it are taken.
  rlimit tight = saved;
  tight.rlim_cur = static_cast<rlim_t>(highest + 1);
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &tight), 0);
  std::vector<platform::FileDescriptor> fillers;
  for (;;) {
    platform::FileDescriptor filler(::open("/dev/null", O_RDONLY | O_CLOEXEC));
    if (!filler.valid()) break;
    fillers.push_back(std::move(filler));
  }
  double before = threadCpuSeconds();
  queue.runUntil([&] { return false; }, std::chrono::seconds(1));
  double spent = threadCpuSeconds() - before;
  ::setrlimit(RLIMIT_NOFILE, &saved);
  fillers.clear();
  EXPECT_LT(spent, 0.5) << "the main thread kept retrying accept()";
  // Once descriptors are free again the waiting connections are taken.
  EXPECT_TRUE(
      queue.runUntil([&] { return server->connectionCount() == 4; }, std::chrono::seconds(5)));
}

TEST_F(Server, FramesWithAnOpaqueOriginGetNoRoot) {
  // A sandboxed frame of an own page keeps the page's URL; its origin is "null".
  struct Case {
    std::string url;
    std::string origin;
    Kind expected;
  };
  const std::vector<Case> cases = {
      {pageUrl(), "file://", Kind::Result},
      {pageUrl(), "null", Kind::Refused},
      {pageUrl(), "", Kind::Refused},
      {pageUrl(), "http://127.0.0.1:8123", Kind::Refused},
      {"http://127.0.0.1:8123/index.html", "http://127.0.0.1:8123", Kind::Result},
      {"http://127.0.0.1:8123/index.html", "null", Kind::Refused},
      {"http://127.0.0.1:8123/index.html", "http://127.0.0.1:9999", Kind::Refused},
  };
  std::vector<Answer> answers = withClient([&] {
    std::vector<Answer> out;
    auto client = connect();
    for (const Case& each : cases)
      out.push_back(client ? exchange(*client, installRequest(each.url, each.origin), true)
                           : Answer{});
    return out;
  });
  for (size_t i = 0; i < cases.size(); ++i)
    EXPECT_EQ(answers[i].kind, cases[i].expected) << cases[i].url << " " << cases[i].origin;
}

// Two web processes, each with its own token and its own page.
class TwoProcesses : public Server {
 protected:
  TwoProcesses() {
    BridgeObjectFactory echo{
        "echo", 0, [](const BridgeObjectContext& context) { return test::makeEcho(context); }, {}};
    otherDelegate = std::make_unique<WebViewDelegate>(
        fixture.shell, otherView, std::make_shared<BridgeObjectTable>(std::vector{echo}));
    otherRegistration = pages.add(*otherDelegate);
    otherToken = server->startup().token;
    otherView->announceBridgeToken(otherToken);
  }

  WireWriter rootCall(std::uint64_t pageId) {
    WireWriter out;
    out.begin(Kind::Call);
    out.u64(pageId);
    out.text(pageUrl());
    out.u64(WebViewDelegate::kRootHandle);
    out.text("noSuchOperation");
    out.u32(0);
    out.end();
    return out;
  }

  std::shared_ptr<platform::headless::HeadlessWebView> otherView =
      std::make_shared<platform::headless::HeadlessWebView>();
  std::unique_ptr<WebViewDelegate> otherDelegate;
  std::unique_ptr<BridgePages::Registration> otherRegistration;
  std::string otherToken;
};

TEST_F(TwoProcesses, ATokenReachesOnlyThePagesOfItsOwnProcess) {
  ASSERT_NE(token, otherToken);
  Answer foreignInstall, foreignCall, ownInstall, theirInstall;
  withClient([&] {
    auto client = connect();
    auto other = BridgeClient::connect(server->socketPath(), otherToken);
    if (!client || !other) return 0;
    foreignInstall = exchange(*client, installRequest(pageUrl(), {}, otherView->pageId()), true);
    foreignCall = exchange(*client, rootCall(otherView->pageId()));
    ownInstall = exchange(*client, installRequest(pageUrl()), true);
    theirInstall = exchange(*other, installRequest(pageUrl(), {}, otherView->pageId()), true);
    return 0;
  });
  EXPECT_EQ(foreignInstall.kind, Kind::Refused);
  EXPECT_EQ(foreignInstall.message, "this page belongs to another web process");
  EXPECT_EQ(foreignCall.kind, Kind::Failure);
  EXPECT_EQ(foreignCall.message, "this page has no script root object");
  EXPECT_EQ(ownInstall.kind, Kind::Result);
  EXPECT_EQ(theirInstall.kind, Kind::Result);
}

TEST_F(TwoProcesses, AnInstallWaitsForItsViewToNameTheToken) {
  // The view learns its process's token through WebKit, which may deliver it after the
  // process has asked to install the page; a process that replaces another names a new one.
  std::string replacement = server->startup().token;
  auto result = std::async(std::launch::async, [&] {
    auto client = BridgeClient::connect(server->socketPath(), replacement);
    return client ? exchange(*client, installRequest(pageUrl(), {}, otherView->pageId()), true)
                  : Answer{};
  });
  queue.runUntil([] { return false; }, std::chrono::milliseconds(300));
  otherView->announceBridgeToken(replacement);
  EXPECT_TRUE(queue.runUntil(
      [&] { return result.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
      std::chrono::seconds(20)));
  EXPECT_EQ(result.get().kind, Kind::Result);
}

}  // namespace
}  // namespace tavrin::bridge

namespace tavrin::bridge {
namespace {

TEST_F(Server, ConsoleMessagesArriveInOrderAndAreNeverAnswered) {
  log::SystemLogCapture log;
  auto consoleFrame = [](std::uint64_t page, std::string_view source, std::uint32_t line,
                         std::string_view text) {
    WireWriter out;
    out.begin(Kind::Console);
    out.u64(page);
    out.text(source);
    out.u32(line);
    out.text(text);
    out.end();
    return out;
  };
  std::uint64_t page = fixture.webView->pageId();
  Answer install, echo;
  withClient([&] {
    auto client = connect();
    if (!client) return 0;
    install = exchange(*client, installRequest(pageUrl()), true);
    client->sendOneWay(consoleFrame(page, "file:///p/public/js/app.js", 12, "first"));
    client->sendOneWay(consoleFrame(page + 1000, "file:///p/public/other.js", 1, "no such page"));
    client->sendOneWay(consoleFrame(page, "file:///p/public/js/app.js", 13, "second"));
    std::uint64_t echoHandle = install.settled.empty() ? 0 : install.settled[0].second;
    echo = exchange(*client, callRequest(
                                 echoHandle, "echo",
                                 [](WireWriter& out) {
                                   out.tag(Tag::Text);
                                   out.text("after");
                                 },
                                 1));
    return 0;
  });
  ASSERT_EQ(echo.kind, Kind::Result) << "the call gets its own answer: " << echo.message;
  EXPECT_EQ(echo.text, "text:after");
  std::vector<std::string> console;
  for (const std::string& line : log.lines())
    if (line.rfind("JavaScript console: ", 0) == 0) console.push_back(line);
  EXPECT_EQ(console, (std::vector<std::string>{"JavaScript console: app.js:12: first",
                                               "JavaScript console: app.js:13: second"}));
}

}  // namespace
}  // namespace tavrin::bridge

namespace tavrin::bridge {
namespace {

// A web process's end of a connection with shared memory, driven by hand: it writes into the
// region whatever a test wants.
struct SharedPeer {
  platform::FileDescriptor socket;
  std::unique_ptr<SharedRegion> region;
  platform::FileDescriptor doorbell;

  void ring() {
    std::uint64_t one = 1;
    EXPECT_EQ(::write(doorbell.get(), &one, sizeof one), 8);
  }
  // Puts `bytes` in the request slot under the given header fields and rings.
  void request(std::string_view bytes, std::uint32_t length, std::uint32_t sequence) {
    std::memcpy(region->requestSlot(), bytes.data(),
                std::min(bytes.size(), SharedRegion::kSlotSize));
    region->header().requestLength.store(length);
    region->header().requestSequence.store(sequence);
    ring();
  }
};

class SharedMemory : public Server {
 protected:
  // Greets, asks for the region, and receives it with its doorbell.
  SharedPeer sharedPeer() {
    SharedPeer peer;
    peer.socket = rawConnection(server->socketPath());
    WireWriter greeting;
    greeting.begin(Kind::Hello);
    greeting.u32(protocol::kVersion);
    greeting.text(token);
    greeting.end();
    greeting.begin(Kind::Share);
    greeting.end();
    EXPECT_EQ(::send(peer.socket.get(), greeting.bytes().data(), greeting.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(greeting.size()));
    std::string answers;
    std::vector<platform::FileDescriptor> descriptors;
    queue.runUntil(
        [&] {
          char bytes[64];
          iovec room{bytes, sizeof bytes};
          alignas(cmsghdr) char control[CMSG_SPACE(2 * sizeof(int))];
          msghdr message{};
          message.msg_iov = &room;
          message.msg_iovlen = 1;
          message.msg_control = control;
          message.msg_controllen = sizeof control;
          ssize_t got = ::recvmsg(peer.socket.get(), &message, MSG_DONTWAIT);
          if (got <= 0) return false;
          answers.append(bytes, static_cast<size_t>(got));
          for (cmsghdr* each = CMSG_FIRSTHDR(&message); each; each = CMSG_NXTHDR(&message, each))
            for (size_t i = 0; i < (each->cmsg_len - CMSG_LEN(0)) / sizeof(int); ++i) {
              int fd;
              std::memcpy(&fd, CMSG_DATA(each) + i * sizeof(int), sizeof fd);
              descriptors.emplace_back(fd);
            }
          return answers.size() >= 2 * protocol::kHeaderSize;
        },
        std::chrono::seconds(5));
    EXPECT_EQ(answers.size(), 2 * protocol::kHeaderSize);
    EXPECT_EQ(answers[9], static_cast<char>(Kind::Shared));
    if (descriptors.size() == 2) {
      peer.region = SharedRegion::adopt(std::move(descriptors[0]));
      peer.doorbell = std::move(descriptors[1]);
    }
    EXPECT_NE(peer.region, nullptr);
    return peer;
  }
};

TEST_F(SharedMemory, CallsAndTheirCallbacksKeepTheirOrder) {
  std::unique_ptr<BridgeClient> client = withClient([&] {
    auto connected = connect();
    if (connected) exchange(*connected, installRequest(pageUrl()), true);
    return connected;
  });
  ASSERT_NE(client, nullptr);
  ASSERT_TRUE(client->usesSharedMemory());
  std::uint64_t echo = delegate->handles().handleFor(delegate->object("echo"));
  UtilTool::EvalJsWithWebView(delegate->context(), "first", Json{{"n", 1}});
  queue.drain();
  auto fill = [&](size_t length) {
    return callRequest(
        echo, "fill",
        [&](WireWriter& out) {
          out.tag(Tag::Number);
          out.f64(static_cast<double>(length));
        },
        1);
  };
  // A small answer comes through the region, a large one over the socket after the callback
  // sent before it; the client hears of the callback either way and keeps it for later.
  std::vector<Answer> answers = withClient([&] {
    std::vector<Answer> out{exchange(*client, fill(5))};
    out.push_back(Answer{client->hasUnasked() ? Kind::Result : Kind::Failure});
    out.push_back(exchange(*client, fill(SharedRegion::kSlotSize)));
    return out;
  });
  EXPECT_EQ(answers[0].text, "wwwww");
  EXPECT_EQ(answers[1].kind, Kind::Result) << "the client knows a callback came";
  EXPECT_EQ(answers[2].kind, Kind::Result) << answers[2].message;
  EXPECT_TRUE(answers[2].text == std::string(SharedRegion::kSlotSize, 'w'))
      << "a text of " << answers[2].text.size() << " bytes";
  UtilTool::EvalJsWithWebView(delegate->context(), "second", Json{{"n", 2}});
  queue.drain();
  std::vector<BridgeClient::Evaluation> scripts;
  EXPECT_TRUE(queue.runUntil([&] { return client->takeUnasked(scripts) && scripts.size() == 2; },
                             std::chrono::seconds(5)));
  ASSERT_EQ(scripts.size(), 2u);
  EXPECT_EQ(scripts[0].script, R"(first({"n":1});)");
  EXPECT_EQ(scripts[1].script, R"(second({"n":2});)");
}

TEST_F(SharedMemory, APeerThatWritesNonsenseIsDroppedAndOthersAreServed) {
  WireWriter sound = callRequest(WebViewDelegate::kRootHandle, "noSuchOperation", {}, 0);
  WireWriter hello;
  hello.begin(Kind::Hello);
  hello.u32(protocol::kVersion);
  hello.text(token);
  hello.end();
  WireWriter install;
  install.begin(Kind::Install);
  install.u64(1);
  install.end();
  std::string soundBytes(sound.bytes());
  std::string callThenInstall = soundBytes + std::string(install.bytes());
  std::string truncated = soundBytes;
  truncated[0] = static_cast<char>(truncated[0] + 1);  // announces one byte more than it has
  struct Case {
    const char* what;
    std::string bytes;
    std::uint32_t length;
    std::uint32_t sequence;
  };
  const std::uint32_t slot = SharedRegion::kSlotSize;
  const std::vector<Case> cases = {
      {"a length beyond the slot", soundBytes, slot + 1, 1},
      {"the largest length", soundBytes, 0xffffffffu, 1},
      {"a length shorter than a header", soundBytes, 3, 1},
      {"a skipped sequence number", soundBytes, static_cast<std::uint32_t>(soundBytes.size()), 2},
      {"a frame longer than the request", truncated, static_cast<std::uint32_t>(truncated.size()),
       1},
      {"a frame that is not a call", std::string(hello.bytes()),
       static_cast<std::uint32_t>(hello.size()), 1},
      {"a call followed by an install", callThenInstall,
       static_cast<std::uint32_t>(callThenInstall.size()), 1},
  };
  for (const Case& each : cases) {
    SharedPeer peer = sharedPeer();
    ASSERT_NE(peer.region, nullptr) << each.what;
    peer.request(each.bytes, each.length, each.sequence);
    EXPECT_TRUE(
        queue.runUntil([&] { return closedByPeer(peer.socket.get()); }, std::chrono::seconds(5)))
        << each.what;
    EXPECT_EQ(peer.region->header().answerSequence.load(), 0u) << each.what << ": answered";
  }
  // The sound request is answered, through the region; a ring without a new request is not.
  SharedPeer peer = sharedPeer();
  ASSERT_NE(peer.region, nullptr);
  peer.request(soundBytes, static_cast<std::uint32_t>(soundBytes.size()), 1);
  EXPECT_TRUE(queue.runUntil([&] { return peer.region->header().answerSequence.load() == 1; },
                             std::chrono::seconds(5)));
  std::uint32_t length = peer.region->header().answerLength.load();
  ASSERT_LE(length, SharedRegion::kSlotSize);
  Answer answer = decode(static_cast<Kind>(peer.region->answerSlot()[4]),
                         std::string_view(peer.region->answerSlot() + 5, length - 5));
  EXPECT_EQ(answer.kind, Kind::Failure);
  peer.ring();
  queue.runUntil([] { return false; }, std::chrono::milliseconds(100));
  EXPECT_FALSE(closedByPeer(peer.socket.get()));
  EXPECT_EQ(peer.region->header().answerSequence.load(), 1u);
}

TEST_F(SharedMemory, ACallerWhoseApplicationIsGoneStopsWaiting) {
  std::unique_ptr<BridgeClient> client = withClient([&] {
    auto connected = connect();
    if (connected) exchange(*connected, installRequest(pageUrl()), true);
    return connected;
  });
  ASSERT_NE(client, nullptr);
  ASSERT_TRUE(client->usesSharedMemory());
  // The application goes away without answering: its socket closes.
  server.reset();
  Answer answer = exchange(*client, callRequest(WebViewDelegate::kRootHandle, "x", {}, 0));
  EXPECT_EQ(answer.message, "connection failed");
  EXPECT_FALSE(client->isOpen());
}

}  // namespace
}  // namespace tavrin::bridge

/*
 * Drives a live bridge server through its socket and compares its answers with the state of the
 * native objects. Client code that waits for an answer runs in a second thread while the test's
 * thread runs the queue, since the server does its work there. A client first installs the page,
 * which yields the handles that its later calls and field accesses name. The tests of limits and
 * timeouts use bare sockets instead and watch the connection count.
 */
#include "tests/unit/bridge_server_fixture.h"

#include <gtest/gtest.h>

namespace tavrin::bridge {
namespace {

TEST_F(Server, TheSocketIsTheOwnersAlone) {
  struct stat info {};
  ASSERT_EQ(::stat(server->socketPath().c_str(), &info), 0);
  EXPECT_TRUE(S_ISSOCK(info.st_mode));
  // The mask removes the file type bits, leaving the permissions: read and write for the owner and
  // nothing for others.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  EXPECT_EQ(server->startup().token.size(), 64u);
  // In a folder of its own, the owner's alone, that holds nothing else.
  std::filesystem::path folder = server->socketFolder();
  EXPECT_EQ(folder.parent_path(), fixture.folder.path());
  EXPECT_EQ(server->socketPath().parent_path(), folder);
  // Unlike stat, lstat does not follow a link, so a symbolic link to a folder would fail the next
  // check.
  ASSERT_EQ(::lstat(folder.c_str(), &info), 0);
  EXPECT_TRUE(S_ISDIR(info.st_mode));
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  // Copied out first, because the server cannot be asked once it has been reset.
  auto path = server->socketPath();
  server.reset();
  EXPECT_FALSE(std::filesystem::exists(path)) << "removed with the server";
  EXPECT_FALSE(std::filesystem::exists(folder)) << "removed with the server";
}

TEST_F(Server, RefusesAClientWithoutTheToken) {
  bool connected =
      withClient([&] { return BridgeClient::connect(server->socketPath(), "wrong") != nullptr; });
  EXPECT_FALSE(connected);
  // The server notices the end of a connection while its queue runs, so the count may lag behind
  // the client's return.
  queue.runUntil([&] { return server->connectionCount() == 0; }, std::chrono::seconds(5));
  EXPECT_EQ(server->connectionCount(), 0u);
}

TEST_F(Server, InstallsTheRootAndCallsItsObjects) {
  Answer install, echo, classes;
  withClient([&] {
    auto client = connect();
    if (!client) return 0;
    install = exchange(*client, installRequest(pageUrl()), true);
    // If the install failed there is no entry to read. Handle 0 lets the thread finish, and the
    // check on the install then reports its message.
    std::uint64_t echoHandle = install.settled.empty() ? 0 : install.settled[0].second;
    // The count of 1 has to match the number of tagged values the lambda writes, because the frame
    // carries both.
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
  // The install describes the classes of all objects it hands over, the root's first and then that
  // of the object settled on it.
  EXPECT_EQ(install.classNames, (std::vector<std::string>{"WebViewDelegate", "EchoObject"}));
  ASSERT_EQ(install.settled.size(), 1u);
  EXPECT_EQ(install.settled[0].first, "echo");
  ASSERT_EQ(echo.kind, Kind::Result) << echo.message;
  EXPECT_EQ(echo.tag, Tag::Text);
  EXPECT_EQ(echo.text, "text:hello");
  EXPECT_TRUE(echo.classNames.empty()) << "each class is described once per connection";
  // Looks at the delegate's own object, which shows that the call ran on it exactly once.
  EXPECT_EQ(static_cast<test::EchoObject&>(*delegate->object("echo")).counter, 1);
}

TEST_F(Server, AnswersUnknownObjectsNamesAndFailures) {
  std::vector<Answer> answers;
  withClient([&] {
    auto client = connect();
    if (!client) return 0;
    Answer install = exchange(*client, installRequest(pageUrl()), true);
    // Throws if the install settled nothing. The exception passes through the future and fails the
    // test in withClient.
    std::uint64_t echo = install.settled.at(0).second;
    answers.push_back(exchange(*client, callRequest(echo, "noSuchName", {}, 0)));
    answers.push_back(exchange(*client, callRequest(999, "echo", {}, 0)));
    // The underscore stands for the colon of "fail:". The text sent here is what the operation
    // throws, and it must come back as the failure's message.
    answers.push_back(exchange(*client, callRequest(
                                            echo, "fail_",
                                            [](WireWriter& out) {
                                              out.tag(Tag::Text);
                                              out.text("it broke");
                                            },
                                            1)));
    // This name is listed as hidden in the class table, and calling it fails as an unknown name
    // does.
    answers.push_back(exchange(*client, callRequest(echo, "secret", {}, 0)));
    // On the root, echo is a settled object and not an operation, so it cannot be called there.
    answers.push_back(exchange(*client, callRequest(WebViewDelegate::kRootHandle, "echo", {}, 0)));
    // Still served after all of these.
    answers.push_back(exchange(*client, callRequest(echo, "nothing", {}, 0)));
    return 0;
  });
  ASSERT_EQ(answers.size(), 6u);
  // The first five answers are failures; the sixth is the call that must still succeed on the same
  // connection.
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
    // Installing the proper page yields a valid handle, so the call after it can fail for its URL
    // and for no other reason.
    Answer own = exchange(*client, installRequest(pageUrl()), true);
    call = exchange(
        *client, callRequest(own.settled.at(0).second, "echo", {}, 0, "http://127.0.0.1:9999/x"));
    return 0;
  });
  EXPECT_EQ(install.kind, Kind::Refused);
  EXPECT_EQ(call.kind, Kind::Failure);
  // The operation counts before it reads its argument, so 0 means it did not run at all.
  EXPECT_EQ(static_cast<test::EchoObject&>(*delegate->object("echo")).counter, 0);
}

TEST_F(Server, PassesNativeObjectsBackAndForth) {
  Answer object, same;
  withClient([&] {
    auto client = connect();
    if (!client) return 0;
    std::uint64_t echo = exchange(*client, installRequest(pageUrl()), true).settled.at(0).second;
    // In script names a real underscore is written "$_", which keeps it apart from the plain
    // underscore that stands for a colon.
    object = exchange(*client, callRequest(echo, "self$_object", {}, 0));
    same = exchange(*client, callRequest(
                                 echo, "same_",
                                 [&](WireWriter& out) {
                                   // An object argument is its tag and handle. The class id that
                                   // follows a handle in an answer is not sent back.
                                   out.tag(Tag::Object);
                                   out.u64(object.handle);
                                 },
                                 1));
    return 0;
  });
  EXPECT_EQ(object.tag, Tag::Object);
  // A true result travels as the number 1. It also proves that the handle led back to the same
  // native object and not to a copy.
  EXPECT_EQ(same.number, 1);
}

TEST_F(Server, ReadsAndAssignsFields) {
  Answer read, unknown;
  withClient([&] {
    auto client = connect();
    if (!client) return 0;
    std::uint64_t echo = exchange(*client, installRequest(pageUrl()), true).settled.at(0).second;
    // A SetField frame is laid out like a GetField frame, with one tagged value after the field's
    // name.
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
    // The counter must show the 41 just assigned in place of its initial 0. The member self exists
    // in C++ but is not in the class table, so it reads as undefined and is not an error.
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
  // 6 << 20 is 6,291,456 bytes, far more than one read or write on the socket is likely to move,
  // so both sides have to put the frame together from pieces.
  std::string big(6 << 20, 'x');
  // The two bytes form one UTF-8 character, so a length counted in characters would come out one
  // short.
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
  // The five extra bytes are the "text:" that the operation puts in front.
  EXPECT_EQ(echo.text.size(), big.size() + 5);
  EXPECT_EQ(echo.text, "text:" + big);
}

TEST_F(Server, CallbacksGoBackOverTheConnectionThatInstalledThePage) {
  // The client is returned from the thread, which keeps its connection open for the steps that
  // follow.
  std::unique_ptr<BridgeClient> client = withClient([&] {
    auto connected = connect();
    if (connected) exchange(*connected, installRequest(pageUrl()), true);
    return connected;
  });
  ASSERT_NE(client, nullptr);
  UtilTool::postCallback(delegate->context(), "first", Json{{"n", 1}});
  UtilTool::postCallback(delegate->context(), "second", Json{{"n", 2}});
  queue.drain();
  // An entry here would mean the callback took the fallback route although a connection was
  // available.
  EXPECT_TRUE(fixture.webView->evaluated.empty()) << "not through the web view";

  // They arrive while the client waits for an answer: it keeps them for later, in order.
  Answer answer = withClient([&] {
    // No new install is made: the handle comes from the delegate's own table and is the one the
    // client would already hold.
    return exchange(*client, callRequest(delegate->handles().handleFor(delegate->object("echo")),
                                         "nothing", {}, 0));
  });
  EXPECT_EQ(answer.kind, Kind::Result);
  std::vector<BridgeClient::Evaluation> scripts;
  ASSERT_TRUE(client->takeUnasked(scripts));
  ASSERT_EQ(scripts.size(), 2u);
  // Each script is the callback's name applied to the JSON object, ended by a semicolon.
  EXPECT_EQ(scripts[0].script, R"(first({"n":1});)");
  EXPECT_EQ(scripts[1].script, R"(second({"n":2});)");
  EXPECT_EQ(scripts[0].pageId, fixture.webView->pageId());

  // Once the web process has gone, the web view evaluates them.
  client.reset();
  // Without this wait the server could still count the closed connection as open and send the
  // third callback to it.
  queue.runUntil([&] { return server->connectionCount() == 0; }, std::chrono::seconds(5));
  UtilTool::postCallback(delegate->context(), "third", Json{{"n", 3}});
  queue.drain();
  EXPECT_EQ(fixture.webView->evaluated, std::vector<std::string>{R"(third({"n":3});)"});
}

TEST_F(Server, AFileGrantReachesThePageAheadOfTheCallbackThatHandsItTheFile) {
  // Declared before the client, which is given its address, so it is destroyed after the client.
  GrantedFiles granted;
  std::unique_ptr<BridgeClient> client = withClient([&] {
    auto connected = connect();
    if (connected) exchange(*connected, installRequest(pageUrl()), true);
    return connected;
  });
  ASSERT_NE(client, nullptr);
  // Has to be set before the next exchange, because that is where the client reads the grant that
  // is already on its way.
  client->setGrantedFiles(&granted);
  const BridgeObjectContext& context = delegate->context();
  // The grant is posted before the callback, and the order matters: a page told of the file first
  // could ask for it too early.
  context.scripts->grantFileLoad(*fixture.webView, "/data/a b.png");
  UtilTool::postCallback(context, "opened", Json{{"n", 1}});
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
  // The grant was made with a plain path, while the question is asked with a URL, so the space in
  // "a b.png" has to match "%20".
  EXPECT_TRUE(granted.allows(page, "file:///data/a%20b.png"));
  // A grant holds for one page id, even for the same file.
  EXPECT_FALSE(granted.allows(page + 1, "file:///data/a%20b.png"));

  // Between calls, the grant is read with the callback that follows it.
  context.scripts->grantFileLoad(*fixture.webView, "/data/later.png");
  UtilTool::postCallback(context, "later", Json{{"n", 2}});
  queue.drain();
  // Emptied so that a size of 1 below means the new callback and not the one taken earlier.
  scripts.clear();
  // No request is pending here, so the client is polled while the queue runs, until the callback
  // has come in.
  EXPECT_TRUE(queue.runUntil([&] { return client->takeUnasked(scripts) && scripts.size() == 1; },
                             std::chrono::seconds(5)));
  EXPECT_TRUE(granted.allows(page, "file:///data/later.png"));
}

TEST_F(Server, AGoneClientIsDropped) {
  std::unique_ptr<BridgeClient> client = withClient([&] { return connect(); });
  ASSERT_NE(client, nullptr);
  // Needs no wait: connect() returned a client, so the server has already taken the connection.
  EXPECT_EQ(server->connectionCount(), 1u);
  client.reset();
  EXPECT_TRUE(
      queue.runUntil([&] { return server->connectionCount() == 0; }, std::chrono::seconds(5)));
}

// CPU time used by the calling thread alone. Time spent asleep in the queue and work done by other
// threads do not count, which lets a test tell waiting from spinning.
double threadCpuSeconds() {
  timespec now{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + now.tv_nsec / 1e9;
}

TEST_F(Server, AFrameTooLongForAHandshakeEndsTheConnectionBeforeAnyToken) {
  auto peer = rawConnection(server->socketPath());
  ASSERT_TRUE(peer.valid());
  // The length comes first, lowest byte first, so 0x20 in the fourth byte makes 0x20000000.
  const unsigned char header[] = {0, 0, 0, 0x20,
                                  static_cast<unsigned char>(Kind::Hello)};  // 512 MiB
  // Just the five header bytes are sent. The server has to decide from the announced length,
  // without waiting for a body or making room for one.
  ASSERT_EQ(::send(peer.get(), header, sizeof header, MSG_NOSIGNAL), 5);
  EXPECT_TRUE(queue.runUntil([&] { return closedByPeer(peer.get()); }, std::chrono::seconds(2)));
  EXPECT_EQ(server->connectionCount(), 0u);
}

TEST_F(Server, AHandshakeNotFinishedInTimeIsDropped) {
  auto silent = rawConnection(server->socketPath());
  auto partial = rawConnection(server->socketPath());
  ASSERT_TRUE(silent.valid() && partial.valid());
  // Announces 40 bytes but sends two after the kind, so this handshake has begun and cannot be
  // completed.
  const unsigned char header[] = {40, 0, 0, 0, static_cast<unsigned char>(Kind::Hello), 1, 0};
  ASSERT_EQ(::send(partial.get(), header, sizeof header, MSG_NOSIGNAL), 7);
  // Both connections must have been accepted first, or the later wait for a count of 0 could
  // succeed before anything was there to drop.
  queue.runUntil([&] { return server->connectionCount() == 2; }, std::chrono::seconds(2));
  EXPECT_EQ(server->connectionCount(), 2u);
  // Covers the silent client and the one that stopped halfway: having sent something does not
  // exempt a connection from the limit. The five seconds are slack for a slow machine.
  EXPECT_TRUE(queue.runUntil([&] { return server->connectionCount() == 0; },
                             BridgeConnection::kHandshakeTimeout + std::chrono::seconds(5)));
  // A client that greets at once is unaffected.
  EXPECT_NE(withClient([&] { return connect(); }), nullptr);
}

TEST_F(Server, ConnectionsWaitingForTheirTokenAreCapped) {
  std::vector<platform::FileDescriptor> waiting;
  // Opens three times as many connections as may wait. A turn of the queue after each one lets the
  // server accept them as they come.
  for (size_t i = 0; i < 3 * BridgeServer::kMaxWaitingConnections; ++i) {
    waiting.push_back(rawConnection(server->socketPath()));
    queue.runOnce(std::chrono::milliseconds(20));
  }
  // Runs for the whole 300 ms, so that connections still in the listener's backlog are dealt with
  // before counting.
  queue.runUntil([&] { return false; }, std::chrono::milliseconds(300));
  EXPECT_EQ(server->connectionCount(), BridgeServer::kMaxWaitingConnections);
  size_t refused = 0;
  for (auto& each : waiting) refused += closedByPeer(each.get()) ? 1 : 0;
  // With a cap of N, 3N were opened and N are kept, so 2N must have been closed by the server and
  // not merely left unaccepted.
  EXPECT_EQ(refused, 2 * BridgeServer::kMaxWaitingConnections);
}

TEST_F(Server, WithoutDescriptorsTheListenerBacksOffInsteadOfSpinning) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizers' own checks need free descriptors";
#endif
  std::vector<platform::FileDescriptor> clients;
  // These connects succeed though the queue is not running: the kernel holds them in the
  // listener's backlog until they are accepted.
  for (int i = 0; i < 4; ++i) clients.push_back(rawConnection(server->socketPath()));
  rlimit saved{};
  ::getrlimit(RLIMIT_NOFILE, &saved);
  int highest = 0;
  // F_GETFD fails for a number that is not open, so the loop ends with the highest descriptor in
  // use.
  for (int fd = 0; fd < 65536; ++fd)
    if (::fcntl(fd, F_GETFD) != -1) highest = fd;
  // No descriptor is left for accept(): the limit is just above the highest open one, and the
  // free numbers below it are taken.
  rlimit tight = saved;
  // The limit is one above the highest number allowed. If the highest open descriptor is 20, a
  // limit of 21 permits 0 to 20 and nothing more.
  tight.rlim_cur = static_cast<rlim_t>(highest + 1);
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &tight), 0);
  std::vector<platform::FileDescriptor> fillers;
  // Opens files until the system refuses, which uses up the gaps below the limit.
  for (;;) {
    platform::FileDescriptor filler(::open("/dev/null", O_RDONLY | O_CLOEXEC));
    if (!filler.valid()) break;
    fillers.push_back(std::move(filler));
  }
  double before = threadCpuSeconds();
  // The waiting connections keep the listener readable all this time, so a loop that simply tried
  // again would be busy for the full second.
  queue.runUntil([&] { return false; }, std::chrono::seconds(1));
  double spent = threadCpuSeconds() - before;
  ::setrlimit(RLIMIT_NOFILE, &saved);
  // The limit is restored before this and the fillers are closed, so accept() can succeed again in
  // the last check.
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
  // Two URLs that are allowed in themselves, each paired with its own origin and with others. Just
  // the matching pairs may pass, including for an empty origin and for one that differs only in
  // its port.
  const std::vector<Case> cases = {
      {pageUrl(), "file://", Kind::Result},
      {pageUrl(), "null", Kind::Refused},
      {pageUrl(), "", Kind::Refused},
      {pageUrl(), "http://127.0.0.1:8123", Kind::Refused},
      {"http://127.0.0.1:8123/index.html", "http://127.0.0.1:8123", Kind::Result},
      {"http://127.0.0.1:8123/index.html", "null", Kind::Refused},
      {"http://127.0.0.1:8123/index.html", "http://127.0.0.1:9999", Kind::Refused},
  };
  // Adds one answer per case even when there is no client, so the indexing below stays in range.
  // The default answer is a Failure, which none of the cases expects. All requests share one
  // connection, so a refusal must not end it.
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

TEST_F(Server, ConsoleMessagesArriveInOrderAndAreNeverAnswered) {
  // Has to exist before the first console frame is sent, or its line would be missed.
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
    // No page has this id, so the message must be left out of the log without disturbing the ones
    // around it.
    client->sendOneWay(consoleFrame(page + 1000, "file:///p/public/other.js", 1, "no such page"));
    client->sendOneWay(consoleFrame(page, "file:///p/public/js/app.js", 13, "second"));
    std::uint64_t echoHandle = install.settled.empty() ? 0 : install.settled[0].second;
    // Sent after the console frames on the same connection. Its answer shows that they have been
    // handled, and an answer to any of them would be mistaken for this one.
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
  // Finding the prefix at position 0 means the line starts with it, so other log output during the
  // test is passed over.
  for (const std::string& line : log.lines())
    if (line.rfind("JavaScript console: ", 0) == 0) console.push_back(line);
  EXPECT_EQ(console, (std::vector<std::string>{"JavaScript console: app.js:12: first",
                                               "JavaScript console: app.js:13: second"}));
}

}  // namespace
}  // namespace tavrin::bridge

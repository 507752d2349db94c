/*
 * Checks that a token opens the pages of the view that announced it and no others. Both views
 * share one server, one page registry and one main queue, so the token a client connects with is
 * all that tells the two processes apart. The clients block on their answers in another thread
 * while the test's thread runs the queue.
 */
#include "tests/unit/bridge_server_fixture.h"

#include <gtest/gtest.h>

namespace tavrin::bridge {
namespace {

// Two web processes, each with its own token and its own page.
class TwoProcesses : public Server {
 protected:
  // The base constructor has already made the server and announced the first token. Asking for
  // start-up data again is expected to yield a different one, which the second view then
  // announces.
  TwoProcesses() {
    BridgeObjectFactory echo{
        "echo", 0, [](const BridgeObjectContext& context) { return test::makeEcho(context); }, {}};
    otherDelegate = std::make_unique<WebViewDelegate>(
        fixture.shell, otherView, std::make_shared<BridgeObjectTable>(std::vector{echo}));
    otherRegistration = pages.add(*otherDelegate);
    otherToken = server->startup().token;
    otherView->announceBridgeToken(otherToken);
  }

  // Writes the fields in the order of callRequest, with no arguments. The operation does not exist
  // on purpose: the error message then shows whether the call was stopped at the page or got as
  // far as the name lookup.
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
  // Declared after the delegate it registers, so it is released first.
  std::unique_ptr<BridgePages::Registration> otherRegistration;
  std::string otherToken;
};

TEST_F(TwoProcesses, ATokenReachesOnlyThePagesOfItsOwnProcess) {
  ASSERT_NE(token, otherToken);
  Answer foreignInstall, foreignCall, ownInstall, theirInstall;
  withClient([&] {
    auto client = connect();
    auto other = BridgeClient::connect(server->socketPath(), otherToken);
    // Leaves the answers at their default of Failure with no message, which the checks below
    // report.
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
  // The message is about the page and not about noSuchOperation, so the foreign call did not get
  // as far as the root object.
  EXPECT_EQ(foreignCall.message, "this page has no script root object");
  EXPECT_EQ(ownInstall.kind, Kind::Result);
  EXPECT_EQ(theirInstall.kind, Kind::Result);
}

TEST_F(TwoProcesses, AnInstallWaitsForItsViewToNameTheToken) {
  // The view learns its process's token through WebKit, which may deliver it after the
  // process has asked to install the page; a process that replaces another names a new one.
  std::string replacement = server->startup().token;
  // Started by hand instead of through withClient, because this thread must announce the token
  // while the request is still open.
  auto result = std::async(std::launch::async, [&] {
    auto client = BridgeClient::connect(server->socketPath(), replacement);
    return client ? exchange(*client, installRequest(pageUrl(), {}, otherView->pageId()), true)
                  : Answer{};
  });
  // The condition is never true, so the queue runs for the full 300 ms. That gives the install
  // time to arrive while the view still names its old token.
  queue.runUntil([] { return false; }, std::chrono::milliseconds(300));
  otherView->announceBridgeToken(replacement);
  EXPECT_TRUE(queue.runUntil(
      [&] { return result.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
      std::chrono::seconds(20)));
  EXPECT_EQ(result.get().kind, Kind::Result);
}

}  // namespace
}  // namespace tavrin::bridge

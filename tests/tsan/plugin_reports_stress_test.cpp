// Many threads of a plug-in report at once, through the delegate and the notification, while
// window objects come and go: every report reaches the page, each thread's in its order.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <vector>

#include "tests/unit/bridge_fixture.h"
#include "tests/unit/window_fixture.h"
#include "window/window.h"

namespace tavrin::window {
namespace {

namespace fs = std::filesystem;

TEST(PluginReportsStress, ReportsOfSixteenThreadsArriveInEachThreadsOrder) {
  test::BridgeFixture fixture;
  fs::create_directories(fixture.bundle.pluginsPath());
  fs::copy(TAVRIN_SAMPLE_PLUGIN, fixture.bundle.pluginsPath() / "SampleTask.bundle",
           fs::copy_options::recursive);
  auto window =
      std::make_shared<Window>(bridge::BridgeObjectContext{fixture.shell, fixture.webView});
  constexpr int kThreads = 16;
  constexpr size_t kReports = 1000;
  Json argument = {{"useThread", true},
                   {"taskToolPath", "/plugin/SampleTask.bundle"},
                   {"bundleClassName", "SampleTask"},
                   {"callMethod", "stress"},
                   {"passBack", "stressed"},
                   {"arguments", {{"threads", kThreads}, {"reports", kReports}}}};
  test::callScript(*window, "execTask", {bridge::Argument::text(argument.dump())});

  // Other window objects are made and torn down while the reports arrive; their relays see
  // some of the notifications.
  std::vector<Json> reports;
  auto otherView = std::make_shared<platform::headless::HeadlessWebView>();
  fixture.platform.queue().runUntil(
      [&] {
        Window other(bridge::BridgeObjectContext{fixture.shell, otherView});
        reports = test::callbackArguments(fixture.platform, *fixture.webView, "stressed");
        return reports.size() >= kReports;
      },
      std::chrono::seconds(60));
  ASSERT_EQ(reports.size(), kReports);

  std::vector<int> next(kThreads, 0);
  int outOfOrder = 0;
  for (const Json& report : reports) {
    int thread = report["thread"].get<int>();
    if (report["sequence"].get<int>() != next[thread]) ++outOfOrder;
    next[thread] = report["sequence"].get<int>() + 1;
  }
  EXPECT_EQ(outOfOrder, 0);
  for (const Json& late : test::callbackArguments(fixture.platform, *otherView, "stressed"))
    EXPECT_TRUE(late.contains("thread"));
}

}  // namespace
}  // namespace tavrin::window

// What the launch hands the web context for the bridge, on the headless backend.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>

#include "app/app_delegate.h"
#include "channel/bridge_startup.h"
#include "platform/headless/headless_platform.h"
#include "tests/unit/temporary_folder.h"
#include "tests/unit/test_bundle.h"

namespace tavrin::app {
namespace {

// Launches the whole application delegate against a temporary folder. The delegate is declared
// last and so is destroyed first, while the platform and the folder it was given still exist.
class BridgeLaunch : public ::testing::Test {
 protected:
  // Has to run before launch() creates the delegate. The last argument replaces values already
  // set, so the paths under test lead into the temporary folder and not to the user's own.
  void SetUp() override {
    ::setenv("XDG_CONFIG_HOME", (folder.path() / "config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (folder.path() / "data").c_str(), 1);
  }
  void TearDown() override { ::unsetenv("XDG_DATA_HOME"); }

  // Runs the application, then parses the start-up string that the launch left in the web
  // context's options. An empty projectJson leaves project.json out of the bundle altogether. The
  // delegate stays in the member, so the server and windows are still there for the test to look
  // at.
  std::optional<bridge::BridgeStartup> launch(const std::string& projectJson) {
    Json info = {{"CFBundleName", "Probe"}, {"CFBundleIdentifier", "org.tavrin.test.Probe"}};
    std::map<std::string, std::string> files = {{"index.html", "<title>x</title>"}};
    if (!projectJson.empty()) files["project.json"] = projectJson;
    delegate =
        std::make_unique<AppDelegate>(platform, test::makeBundle(folder.path(), info, files));
    delegate->run();
    return bridge::BridgeStartup::fromJson(platform.contextOptions.extensionDataForProcess());
  }

  test::TemporaryFolder folder;
  platform::headless::HeadlessPlatform platform;
  std::unique_ptr<AppDelegate> delegate;
};

TEST_F(BridgeLaunch, TheWebContextGetsTheDataFolderTheExtensionAndItsStartUpData) {
  // The list mixes a host with a capital letter, a number that is not an origin, and an address
  // with a trailing slash.
  auto startup = launch(
      R"({"AppExInfo": {"bridgeOrigins": ["https://Example.org", 5, "http://127.0.0.1:9000/"]}})");
  ASSERT_TRUE(startup);
  EXPECT_EQ(platform.contextOptions.dataDirectory, (folder.path() / "data" / "Probe").string());
  EXPECT_EQ(platform.contextOptions.extensionDirectory,
            (delegate->bundle().executablesPath() / "webext").string());
  EXPECT_EQ(startup->publicFolder, delegate->bundle().publicPath().string());
  // The host is lowered to example.org, the 5 is dropped without spoiling the rest of the list,
  // and the slash after port 9000 is gone.
  EXPECT_EQ(startup->origins,
            (std::vector<std::string>{"https://example.org", "http://127.0.0.1:9000"}));
  EXPECT_EQ(startup->token.size(), 64u);
  EXPECT_TRUE(std::filesystem::exists(startup->socketPath));
  // The sandbox shows the web processes the extension, the socket's own folder (not the whole
  // runtime folder) and the public folder.
  EXPECT_TRUE(platform.contextOptions.sandboxed);
  std::vector<std::string> shown;
  for (const auto& each : platform.contextOptions.sandboxFolders) shown.push_back(each.path);
  // The comparison covers order as well as content, so a further folder shown to the sandbox fails
  // here too.
  EXPECT_EQ(shown, (std::vector<std::string>{
                       platform.contextOptions.extensionDirectory,
                       std::filesystem::path(startup->socketPath).parent_path().string(),
                       delegate->bundle().publicPath().string()}));
  // The start-up data is a separate value, so its socket path can still be checked after the
  // delegate has gone.
  delegate.reset();
  EXPECT_FALSE(std::filesystem::exists(startup->socketPath)) << "removed when the application ends";
}

TEST_F(BridgeLaunch, EachWindowsDelegateIsFoundByItsPageId) {
  launch("");
  ASSERT_EQ(delegate->bridgePages().size(), 1u);
  auto& view = platform.windows.at(0)->headlessWebView();
  bridge::WebViewDelegate* found = delegate->bridgePages().find(view.pageId());
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found, &delegate->windowController()->contentView().delegate());
  // An id that belongs to no window must give null, not the nearest or the sole delegate.
  EXPECT_EQ(delegate->bridgePages().find(view.pageId() + 1000), nullptr);
}

TEST(BridgeStartupData, PathsCrossWithEveryByte) {
  // The paths hold bytes that are not valid UTF-8, a control character and literal percent signs.
  // The "%41" must come back as those three characters and not as "A", so the percent sign itself
  // has to be escaped on the way out.
  bridge::BridgeStartup startup{"/run/\xff%41 s/b.sock", "t", "/a/\xfe\x01%/public", {"http://x"}};
  auto read = bridge::BridgeStartup::fromJson(startup.toJson());
  ASSERT_TRUE(read);
  EXPECT_EQ(read->socketPath, startup.socketPath);
  EXPECT_EQ(read->publicFolder, startup.publicFolder);
  EXPECT_EQ(read->origins, startup.origins);
  // A percent sign followed by a single digit is a broken escape, and the whole text is rejected
  // rather than read in part.
  EXPECT_FALSE(
      bridge::BridgeStartup::fromJson(R"({"socket":"%4","token":"","public":"","origins":[]})"));
}

}  // namespace
}  // namespace tavrin::app

// The root object's answers to the web view's downloads and to links whose scheme the view
// does not show, on the headless backend.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "bridge/bridge_object_table.h"
#include "bridge/web_view_delegate.h"
#include "platform/log.h"
#include "tests/unit/bridge_fixture.h"

namespace tavrin::bridge {
namespace {

namespace fs = std::filesystem;
using platform::headless::HeadlessFilePanel;
using Paths = std::vector<std::string>;

class DownloadsAndLinks : public ::testing::Test {
 protected:
  DownloadsAndLinks() {
    fs::create_directories(root / "Downloads");
    fs::create_directories(root / "trash");
    // This file already bears the name that the tests offer: a cancelled panel must leave it
    // alone, and choosing its path must move it away.
    std::ofstream(root / "Downloads" / "index.html") << "unrelated";
    // Home, Downloads and trash all point into the temporary tree, so the user's real folders play
    // no part in the results.
    fixture.platform.folders.home = root.string();
    fixture.platform.folders.folders[platform::StandardFolder::Downloads] =
        (root / "Downloads").string();
    fixture.platform.headlessFileManager().trashFolder = (root / "trash").string();
  }
  // Sets what the panels answer from now on, without anyone clicking: nullopt is a cancel, a list
  // holds the chosen paths. The lambda keeps its own copy of the paths, so it may be called after
  // this method has returned.
  void answerPanels(std::optional<Paths> paths) {
    fixture.platform.headlessFilePanels.answer = [paths](HeadlessFilePanel&) { return paths; };
  }
  // Gives the panel made last; at least one must have been made, since back() of an empty list is
  // undefined.
  HeadlessFilePanel& lastPanel() { return *fixture.platform.headlessFilePanels.made.back(); }

  test::BridgeFixture fixture;
  // A table without factories is enough, since these tests ask the delegate itself and no script
  // object.
  std::shared_ptr<BridgeObjectTable> table =
      std::make_shared<BridgeObjectTable>(std::vector<BridgeObjectFactory>{});
  WebViewDelegate delegate{fixture.shell, fixture.webView, table};
  test::TemporaryFolder tree;
  // Canonical, because the tests compare whole path texts and a temporary folder may be reached
  // through a link. It reads tree while the members are initialised, so it must stay declared
  // after it.
  fs::path root = fs::canonical(tree.path());
};

TEST_F(DownloadsAndLinks, ADownloadIsOfferedInTheDownloadsFolderUnderItsSuggestedName) {
  // Only the last component of a suggestion is offered, so "../../.bashrc" becomes ".bashrc" and
  // cannot lead out of the start folder. What leaves no usable name, ".." or the empty text,
  // becomes "download".
  const std::pair<const char*, const char*> names[] = {{"index.html", "index.html"},
                                                       {"../../.bashrc", ".bashrc"},
                                                       {"..", "download"},
                                                       {"", "download"}};
  for (auto [suggested, offered] : names) {
    // A cancel is enough here, because the panel keeps the settings it was shown with and those
    // are what is checked.
    answerPanels(std::nullopt);
    EXPECT_EQ(delegate.downloadDestination(suggested), std::nullopt) << suggested;
    const platform::FilePanelSettings& settings = lastPanel().settings();
    EXPECT_EQ(lastPanel().kind(), platform::FilePanel::Kind::Save);
    EXPECT_EQ(settings.nameFieldStringValue, offered) << suggested;
    EXPECT_EQ(settings.startFolder, (root / "Downloads").string());
    EXPECT_EQ(lastPanel().shownOn, fixture.webView.get()) << "modal on the page's window";
  }
  fixture.platform.folders.folders.clear();
  delegate.downloadDestination("a.txt");
  EXPECT_EQ(lastPanel().settings().startFolder, root.string()) << "no Downloads folder: home";
}

TEST_F(DownloadsAndLinks, ACancelledPanelCancelsTheDownloadAndLeavesTheFileThere) {
  log::SystemLogCapture log;
  answerPanels(std::nullopt);
  EXPECT_EQ(delegate.downloadDestination("index.html"), std::nullopt);
  EXPECT_TRUE(fs::exists(root / "Downloads" / "index.html"));
  // The trash is filled only for a chosen path. Moving the old file before the panel has answered
  // would lose it from Downloads on a cancel.
  EXPECT_TRUE(fs::is_empty(root / "trash"));
  EXPECT_TRUE(log.contains("download of \"index.html\" cancelled in the save panel"));
}

TEST_F(DownloadsAndLinks, TheChosenPathIsAnsweredAndAReplacedFileGoesToTheTrash) {
  const fs::path existing = root / "Downloads" / "index.html";
  const fs::path fresh = root / "page.html";
  // The fresh path has nothing in the way and the existing one has the unrelated file. In both
  // cases the path must be free afterwards, so that the download can be written there.
  for (const fs::path& chosen : {fresh, existing}) {
    log::SystemLogCapture log;
    answerPanels(Paths{chosen.string()});
    EXPECT_EQ(delegate.downloadDestination("index.html"), chosen.string());
    EXPECT_FALSE(fs::exists(chosen)) << "nothing in the download's way";
    EXPECT_TRUE(log.contains("download of \"index.html\" goes to " + chosen.string()));
  }
  // Only the second round can have put this here, as the fresh path has another name; the replaced
  // file is moved, not deleted.
  EXPECT_TRUE(fs::exists(root / "trash" / "index.html"));
}

TEST_F(DownloadsAndLinks, UnshownSchemesGoToTheDesktopFromTheApplicationsPagesOrAUsersClick) {
  std::string own = "file://" + fixture.bundle.publicPath().string() + "/index.html";
  // A page in the bundle's public folder or on a loopback host may open such a link by itself;
  // other pages need a user's click. "127.0.0.1.example.org" shows that the host is compared whole
  // and not by its beginning, and the page under /usr/share that a file address alone is not
  // enough.
  struct Case {
    std::string page;
    bool userGesture;
    bool opened;
  } cases[] = {
      {own, false, true},
      {own, true, true},
      {"http://127.0.0.1:8080/index.html", false, true},
      {"http://[::1]:8080/index.html", false, true},
      {"https://example.org/", false, false},
      {"https://example.org/", true, true},
      {"http://127.0.0.1.example.org/", false, false},
      {"file:///usr/share/doc/index.html", false, false},
  };
  auto& opened = fixture.platform.workspace().openedUris;
  for (const Case& each : cases) {
    // The delegate is not told the page, so the address the web view shows at the time of the call
    // decides.
    fixture.webView->loadUri(each.page);
    opened.clear();
    log::SystemLogCapture log;
    delegate.unshownSchemeNavigation("mailto:team@example.org", each.userGesture);
    EXPECT_EQ(opened, each.opened ? Paths{"mailto:team@example.org"} : Paths{})
        << each.page << " gesture " << each.userGesture;
    EXPECT_TRUE(log.contains(each.opened ? "opened mailto:team@example.org"
                                         : "refused to open mailto:team@example.org"))
        << each.page;
  }
  // The click permits this link, but the desktop takes no address now; the log must tell that
  // apart from a refusal.
  fixture.platform.workspace().accepts = false;
  log::SystemLogCapture log;
  delegate.unshownSchemeNavigation("tel:+4930123", true);
  EXPECT_TRUE(log.contains("no application opens tel:+4930123"));
}

}  // namespace
}  // namespace tavrin::bridge

/*
 * Checks an OriginPolicy built from a public folder and a list of extra origins. The method allows
 * decides whether a document gets the bridge: a file has to lie under the folder, a web page has
 * to have a listed origin. The method allowsLoad restricts file addresses and follows links on the
 * disk, for which FileLoads builds a real folder. Last, originOf reduces an address to a normal
 * form.
 */
#include "channel/origin_policy.h"

#include <gtest/gtest.h>

#include <fstream>

#include "tests/unit/temporary_folder.h"

namespace tavrin::bridge {
namespace {

TEST(OriginPolicy, OnlyTheApplicationsOwnDocumentsGetTheBridge) {
  // Port 443 is the https default and case does not count in a host, so the second entry matches
  // the example.org page written without a port. The malformed third entry leaves the others
  // working.
  OriginPolicy policy("/apps/Probe.app/Contents/Resources/public",
                      {"http://127.0.0.1:8123", "https://Example.org:443/", "not an origin"});
  // A folder counts as a whole path part, so publicity is not taken for public, and %2F is decoded
  // before the dots are followed. A user name in the address is ignored, and a blob address is
  // judged by the origin inside it.
  const std::pair<const char*, bool> cases[] = {
      {"file:///apps/Probe.app/Contents/Resources/public/index.html", true},
      {"file:///apps/Probe.app/Contents/Resources/public/sub/frame.html?x=1#y", true},
      {"file://localhost/apps/Probe.app/Contents/Resources/public/a%20b.html", true},
      {"file:///apps/Probe.app/Contents/Resources/public/../secret.html", false},
      {"file:///apps/Probe.app/Contents/Resources/public%2F..%2F..%2Fx.html", false},
      {"file:///apps/Probe.app/Contents/Resources/publicity/index.html", false},
      {"file:///etc/passwd", false},
      {"file://otherhost/apps/Probe.app/Contents/Resources/public/index.html", false},
      {"http://127.0.0.1:8123/index.html", true},
      {"HTTP://127.0.0.1:8123/", true},
      {"http://127.0.0.1:8124/index.html", false},
      {"http://localhost:8123/index.html", false},
      {"http://user@127.0.0.1:8123/", true},
      {"https://example.org/page", true},
      {"http://example.org/page", false},
      {"blob:http://127.0.0.1:8123/5d1c", true},
      {"blob:null/5d1c", false},
      {"about:blank", false},
      {"about:srcdoc", false},
      {"data:text/html,<p>x</p>", false},
      {"", false},
  };
  for (const auto& [url, allowed] : cases) EXPECT_EQ(policy.allows(url), allowed) << url;
}

TEST(OriginPolicy, WithoutAPublicFolderNoFileIsAllowed) {
  // An empty folder means no folder; taken as a path prefix it would match every file.
  OriginPolicy policy("", {});
  EXPECT_FALSE(policy.allows("file:///index.html"));
}

// A public folder beside a secret file, with links from inside to both.
class FileLoads : public ::testing::Test {
 protected:
  FileLoads() {
    std::filesystem::create_directories(publicFolder() / "sub");
    std::filesystem::create_directories(folder.path() / "public-other");
    for (const auto& file : {publicFolder() / "index.html", publicFolder() / "sub" / "a b.png",
                             folder.path() / "secret.txt", folder.path() / "public-other" / "x"})
      std::ofstream(file) << "x";
    // A relative target is resolved from the link's own folder: inner-link leads to index.html
    // beside it, and up-out in sub leads back to the public folder itself.
    std::filesystem::create_symlink("index.html", publicFolder() / "inner-link");
    std::filesystem::create_symlink(folder.path() / "secret.txt", publicFolder() / "outer-link");
    std::filesystem::create_directory_symlink("..", publicFolder() / "sub" / "up-out");
    std::filesystem::create_symlink(folder.path() / "gone", publicFolder() / "dangling");
  }
  std::filesystem::path publicFolder() const { return folder.path() / "public"; }
  std::string url(const std::string& relative) const {
    return "file://" + publicFolder().string() + "/" + relative;
  }
  test::TemporaryFolder folder;
};

TEST_F(FileLoads, OnlyFilesThatResolveInsideThePublicFolderMayBeLoaded) {
  OriginPolicy policy(publicFolder(), {});
  // Links are followed before the dots after them: sub/up-out/../secret.txt goes to the public
  // folder, then above it, and is refused, though removing the dots as text would leave
  // sub/secret.txt inside. Files that do not exist are refused too. The http, https, data and blob
  // addresses pass although no origin is listed.
  const std::pair<std::string, bool> cases[] = {
      {url("index.html"), true},
      {url("sub/a%20b.png?x=1#y"), true},
      {url("inner-link"), true},
      {url("sub/up-out/index.html"), true},
      {url("outer-link"), false},
      {url("sub/up-out/../secret.txt"), false},
      {url("../secret.txt"), false},
      {url("..%2Fsecret.txt"), false},
      {url("dangling"), false},
      {url("missing.html"), false},
      {url("index.html%00"), false},
      {"file://" + folder.path().string() + "/public-other/x", false},
      {"file:///etc/hostname", false},
      {"file://otherhost" + publicFolder().string() + "/index.html", false},
      {"FILE:" + publicFolder().string() + "/index.html", false},
      {"http://127.0.0.1:8123/index.html", true},
      {"https://example.org/x.png", true},
      {"data:text/plain,x", true},
      {"blob:null/5d1c", true},
  };
  for (const auto& [each, allowed] : cases) EXPECT_EQ(policy.allowsLoad(each), allowed) << each;
}

TEST_F(FileLoads, AWrittenPathWithLinksInItIsResolvedOnBothSides) {
  std::filesystem::create_directory_symlink(publicFolder(), folder.path() / "public-link");
  // The policy gets the folder through a link while the addresses use its real path, so both have
  // to be resolved before they are compared.
  OriginPolicy policy(folder.path() / "public-link", {});
  EXPECT_TRUE(policy.allowsLoad(url("index.html")));
  EXPECT_FALSE(policy.allowsLoad(url("outer-link")));
}

TEST_F(FileLoads, WithoutAPublicFolderNoFileMayBeLoaded) {
  OriginPolicy policy("", {});
  EXPECT_FALSE(policy.allowsLoad(url("index.html")));
  EXPECT_TRUE(policy.allowsLoad("http://127.0.0.1:8123/"));
}

TEST(OriginPolicy, OriginsAreNormalised) {
  // The default port 80 and a port's leading zero are dropped; a port that is not a number, or an
  // address without a host, gives no origin.
  EXPECT_EQ(OriginPolicy::originOf("http://LocalHost:80/x"), "http://localhost");
  EXPECT_EQ(OriginPolicy::originOf("http://[::1]:8080/x"), "http://[::1]:8080");
  EXPECT_EQ(OriginPolicy::originOf("http://[::1]/x"), "http://[::1]");
  EXPECT_EQ(OriginPolicy::originOf("http://host:08080"), "http://host:8080");
  EXPECT_EQ(OriginPolicy::originOf("http://host:x"), std::nullopt);
  EXPECT_EQ(OriginPolicy::originOf("mailto:a@b"), std::nullopt);
}

}  // namespace
}  // namespace tavrin::bridge

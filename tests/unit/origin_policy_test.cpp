#include "bridge/origin_policy.h"

#include <gtest/gtest.h>

namespace tavrin::bridge {
namespace {

TEST(OriginPolicy, OnlyTheApplicationsOwnDocumentsGetTheBridge) {
  OriginPolicy policy("/apps/Probe.app/Contents/Resources/public",
                      {"http://127.0.0.1:8123", "https://Example.org:443/", "not an origin"});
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
  OriginPolicy policy("", {});
  EXPECT_FALSE(policy.allows("file:///index.html"));
}

TEST(OriginPolicy, OriginsAreNormalised) {
  EXPECT_EQ(OriginPolicy::originOf("http://LocalHost:80/x"), "http://localhost");
  EXPECT_EQ(OriginPolicy::originOf("http://[::1]:8080/x"), "http://[::1]:8080");
  EXPECT_EQ(OriginPolicy::originOf("http://[::1]/x"), "http://[::1]");
  EXPECT_EQ(OriginPolicy::originOf("http://host:08080"), "http://host:8080");
  EXPECT_EQ(OriginPolicy::originOf("http://host:x"), std::nullopt);
  EXPECT_EQ(OriginPolicy::originOf("mailto:a@b"), std::nullopt);
}

}  // namespace
}  // namespace tavrin::bridge

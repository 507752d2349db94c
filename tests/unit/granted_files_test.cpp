// The files a page was handed: which URLs of them it may load, matched without the disk.
#include "channel/granted_files.h"

#include <gtest/gtest.h>

#include <string>

namespace tavrin::bridge {
namespace {

// Grants are kept per page, so two page numbers are needed: what kPage was handed must open
// nothing for kOtherPage.
constexpr std::uint64_t kPage = 7;
constexpr std::uint64_t kOtherPage = 8;

TEST(GrantedFiles, AllowsTheGrantedPathsUnderAnySpellingOfTheirUrlAndNothingBeside) {
  GrantedFiles granted;
  // A grant is a path as the disk spells it, with a plain space; allows() takes a URL, so the
  // match has to be made after decoding %20.
  granted.grant(kPage, "/data/a b.png");
  granted.grant(kPage, "/data/album/");
  granted.grant(kPage, "relative.png");
  // Doubled slashes, a query and a fragment leave the match alone, while dot steps are refused and
  // not folded, even where x/../a b.png would fold to a granted path.
  struct Case {
    const char* url;
    bool allowed;
  } cases[] = {
      {"file:///data/a%20b.png", true},
      {"FILE://localhost/data/a%20b.png", true},
      {"file:///data//a%20b.png?size=2#top", true},
      {"file:///data/x/../a%20b.png", false},
      {"file:///data/x%2F..%2Fa%20b.png", false},
      {"file:///data/./a%20b.png", false},
      {"file:///data/album", true},
      {"file:///data/album/", true},
      {"file:///data/a%20b.png/", true},
      {"file:///data/a b.pn", false},
      {"file:///data/sibling.png", false},
      {"file:///data/album/inside.png", false},
      {"file:///data/", false},
      {"file:///data/a%2", false},
      {"file:///data/a%00b.png", false},
      {"file://elsewhere/data/a%20b.png", false},
      {"file:///relative.png", false},
      {"http://localhost/data/a%20b.png", false},
      {"", false},
  };
  for (const Case& each : cases) {
    EXPECT_EQ(granted.allows(kPage, each.url), each.allowed) << each.url;
    EXPECT_FALSE(granted.allows(kOtherPage, each.url)) << each.url;
  }
}

TEST(GrantedFiles, APageKeepsItsNewestGrantsUntilItIsForgotten) {
  GrantedFiles granted;
  auto url = [](std::size_t n) { return "file:///f/" + std::to_string(n); };
  for (std::size_t n = 0; n < GrantedFiles::kMostPerPage; ++n)
    granted.grant(kPage, "/f/" + std::to_string(n));
  // Granting a kept path again makes it the newest.
  granted.grant(kPage, "/f/0");
  // With /f/0 renewed above, /f/1 is the oldest grant and the one to go; /f/2 stays.
  granted.grant(kPage, "/f/new");
  EXPECT_TRUE(granted.allows(kPage, url(0)));
  EXPECT_FALSE(granted.allows(kPage, url(1)));
  EXPECT_TRUE(granted.allows(kPage, url(2)));
  EXPECT_TRUE(granted.allows(kPage, "file:///f/new"));

  granted.grant(kOtherPage, "/f/2");
  granted.forget(kPage);
  EXPECT_FALSE(granted.allows(kPage, url(2)));
  EXPECT_TRUE(granted.allows(kOtherPage, url(2)));
}

}  // namespace
}  // namespace tavrin::bridge

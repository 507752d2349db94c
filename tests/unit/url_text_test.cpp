/*
 * Checks how a text becomes an absolute URL. A relative text is resolved against a resources
 * folder given as a plain path, which is itself escaped into a file URL.
 */
#include "app/url_text.h"

#include <gtest/gtest.h>

namespace tavrin::app {
namespace {

TEST(ResolveUrlText, ATextIsAUrlReferenceAgainstTheResourcesFolder) {
  struct Case {
    const char* text;
    const char* url;
  };
  const Case cases[] = {
      {"public/index.html", "/public/index.html"},
      {"public/second.html?x=1#top", "/public/second.html?x=1#top"},
      {"public/my%20page.html", "/public/my%20page.html"},
      {"public/my page.html", "/public/my%20page.html"},
      {"public/café.html", "/public/caf%C3%A9.html"},
      {"public/100%.html", "/public/100%25.html"},
      {"public/a.html#x#y", "/public/a.html#x%23y"},
      {"public/sub/../a.html", "/public/a.html"},
      {"./public/./", "/public/"},
      {"?q", "/?q"},
      {"", "/"},
  };
  for (const Case& each : cases)
    EXPECT_EQ(resolveUrlText(each.text, "/b/My App.app/Resources"),
              "file:///b/My%20App.app/Resources" + std::string(each.url))
        << each.text;
  // Steps above the root are dropped: four from /b/c still end at /x.html.
  EXPECT_EQ(resolveUrlText("../../../../x.html", "/b/c"), "file:///x.html");
  EXPECT_EQ(resolveUrlText("/etc/x.html", "/b/c"), "file:///etc/x.html");
  // The folder plays no part for an absolute URL, and its space stays unescaped.
  EXPECT_EQ(resolveUrlText("http://localhost:8000/a b", "/b/c"), "http://localhost:8000/a b");
}

}  // namespace
}  // namespace tavrin::app

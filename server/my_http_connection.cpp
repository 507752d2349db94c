/*
 * Chooses the response for a request path: a template filled with values gathered for that
 * request, a delayed test response, or the base class's file response. The path is mapped to a
 * file first and the choice is made on the mapped relative path, so every request path that maps
 * to the start page gets the template. The method plays no part in the choice.
 */
#include "server/my_http_connection.h"

#include <array>
#include <ctime>
#include <optional>

#include "server/computer_name.h"
#include "server/unittest_page_response.h"

namespace tavrin::server {

namespace {
constexpr size_t kStoryLineWidth = 26;
constexpr std::array<std::string_view, 6> kStoryLines{
    "I'll tell you a story", "About Jack a Nory;",       "And now my story's begun;",
    "I'll tell you another", "Of Jack and his brother,", "And now my story is done.",
};

// The platform's plain date description: year-month-day, hours:minutes:seconds, time-zone offset.
std::string currentTimeText() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  // Fills a struct of this call's own, where localtime would share one buffer between threads.
  localtime_r(&now, &local);
  char text[64] = {};
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S %z", &local);
  return text;
}
}  // namespace

std::string MyHTTPConnection::story() {
  std::string text = "<br/><br/>";
  for (std::string_view line : kStoryLines) {
    std::string padded(line);
    // "About Jack a Nory;" has 18 characters and gets 8 spaces. The size check keeps the unsigned
    // subtraction from wrapping for a longer line, which stays uncut.
    if (padded.size() < kStoryLineWidth) padded.append(kStoryLineWidth - padded.size(), ' ');
    text += padded + "<br/>";
  }
  return text;
}

HTTPDynamicFileResponse::Replacements MyHTTPConnection::startPageReplacements() {
  return {
      {"COMPUTER_NAME", computerName()},
      {"TIME", currentTimeText()},
      {"STORY", story()},
      {"ALPHABET", "A"},
      {"QUACK", "  QUACK  "},
  };
}

std::shared_ptr<HTTPResponse> MyHTTPConnection::httpResponseForMethod(std::string_view,
                                                                      std::string_view path) {
  std::optional<DocumentFile> file = fileForURI(path);
  // Empty when no file was found, so it matches neither name below. It is read only before `file`
  // is moved away.
  std::string_view relative = file ? std::string_view(file->relative) : std::string_view();
  if (relative == "/index.html")
    return HTTPDynamicFileResponse::open(*file, kTemplateSeparator, startPageReplacements());
  // The test response needs no file: its path is recognised as the request names it.
  if (relative == "/unittest.html" || (!file && path == "/unittest.html"))
    return HTTPResponseTest::initWithConnection(this, config().delayedQueue);
  return responseForFile(std::move(file));
}

}  // namespace tavrin::server

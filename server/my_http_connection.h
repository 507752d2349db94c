#pragma once
#include <memory>
#include <string>
#include <string_view>

#include "server/http_connection.h"
#include "server/http_dynamic_file_response.h"

namespace tavrin::server {

// The shell's connection class: the start page "/index.html" (and "/", through the folder
// rule) is sent as a template, "/unittest.html" gets the delayed test response, and every
// other path is answered as the server's own connection class answers it.
class MyHTTPConnection : public HTTPConnection {
 public:
  static constexpr std::string_view kTemplateSeparator = "%%";

  using HTTPConnection::HTTPConnection;

  std::shared_ptr<HTTPResponse> httpResponseForMethod(std::string_view method,
                                                      std::string_view path) override;

  // The template keys of the start page with their values at this moment.
  static HTTPDynamicFileResponse::Replacements startPageReplacements();
  // The fixed text of the STORY key.
  static std::string story();
};

}  // namespace tavrin::server

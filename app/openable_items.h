#pragma once
#include <string>
#include <vector>

#include "platform/json.h"

namespace tavrin::app {

// A kind of document the application opens: its MIME type and the file name extensions that
// mark it (without the dot).
struct DocumentType {
  std::string mimeType;
  std::vector<std::string> extensions;
};

// What the bundle declares the application opens, read from its information dictionary:
// document types under CFBundleDocumentTypes (each {CFBundleTypeMIMETypes: [type],
// CFBundleTypeExtensions: [extension, ...]}) and URL schemes under CFBundleURLTypes (each
// {CFBundleURLSchemes: [name, ...]}). Entries of another shape are left out.
class OpenableItems {
 public:
  static constexpr const char* kDocumentTypesKey = "CFBundleDocumentTypes";
  static constexpr const char* kUrlTypesKey = "CFBundleURLTypes";

  static OpenableItems of(const Json& info);

  // Nothing declared: the application reads nothing from its command line.
  bool empty() const { return types_.empty() && schemes_.empty(); }
  // Whether the file name's extension is one of a declared type's, in any case.
  bool opensFileNamed(const std::string& path) const;
  // Whether the URL's scheme is a declared one, in any case.
  bool opensUrl(const std::string& url) const;

  const std::vector<DocumentType>& types() const { return types_; }
  const std::vector<std::string>& schemes() const { return schemes_; }

 private:
  std::vector<DocumentType> types_;
  // In lower case.
  std::vector<std::string> schemes_;
};

}  // namespace tavrin::app

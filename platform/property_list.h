#pragma once
#include <filesystem>
#include <optional>
#include <string>

#include "platform/json.h"

namespace tavrin::platform {

// Property lists as JSON values: dictionaries, arrays, texts, booleans, integers and reals map
// one to one; dates read as seconds since 1970 and data as text. Null has no property-list form.

// None when the file is missing or is no property list.
std::optional<Json> readPropertyListFile(const std::filesystem::path& path);
std::optional<Json> parsePropertyList(const std::string& bytes);

// Why `value` has no XML property-list form, or none when it has one. XML 1.0 carries no NUL
// and no other control character but tab, line feed and carriage return, nor U+FFFE, U+FFFF
// or bytes that are not UTF-8; a key or text holding one is refused rather than cut or
// written raw. Null has no form either.
std::optional<std::string> propertyListRefusal(const Json& value);

// The XML form, or none when the value holds something a property list cannot carry (see
// propertyListRefusal). A carriage return is written as a character reference, so that XML
// readers do not turn it into a line feed.
std::optional<std::string> toXmlPropertyList(const Json& value);

}  // namespace tavrin::platform

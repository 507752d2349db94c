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

// The XML form, or none when the value holds something a property list cannot carry (null).
std::optional<std::string> toXmlPropertyList(const Json& value);

}  // namespace tavrin::platform

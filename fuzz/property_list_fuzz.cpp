// Property lists: Info.plist, stored data files and the preference store, read and written
// back.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/property_list.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string bytes(reinterpret_cast<const char*>(data), size);
  if (auto value = tavrin::platform::parsePropertyList(bytes))
    tavrin::platform::toXmlPropertyList(*value);
  return 0;
}

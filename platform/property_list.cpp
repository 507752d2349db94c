/*
 * Converts between property lists and JSON values by way of libplist. Reading parses the bytes
 * into a node tree, which fromNode() and fromDictionary() walk recursively, counting the depth of
 * nesting. Writing first has refusalOf() look for values and characters that the XML form cannot
 * carry, then builds a tree with toNode() and prints it. The round trip does not keep every type:
 * dates come back as numbers and data as text.
 */
#include "platform/property_list.h"

#include <plist/plist.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <limits>
#include <memory>
#include <sstream>
#include <string_view>

#include "platform/json_parse.h"

namespace tavrin::platform {

namespace {
// For the root of a tree only: plist_free() frees the children too, so nodes fetched from inside a
// tree are borrowed.
struct PlistFree {
  void operator()(plist_t node) const { plist_free(node); }
};
using PlistPtr = std::unique_ptr<void, PlistFree>;

struct MallocFree {
  void operator()(char* text) const { std::free(text); }
};
using MallocText = std::unique_ptr<char, MallocFree>;

// Thrown when a property list nests deeper than a JSON value may.
struct TooDeep {};

Json fromNode(plist_t node, int depth);

Json fromDictionary(plist_t node, int depth) {
  Json object = Json::object();
  plist_dict_iter rawIter = nullptr;
  plist_dict_new_iter(node, &rawIter);
  // Freed also when a member below is too deep and the walk ends by throwing.
  std::unique_ptr<void, decltype(&std::free)> iter(rawIter, &std::free);
  for (;;) {
    char* rawKey = nullptr;
    plist_t value = nullptr;
    plist_dict_next_item(node, iter.get(), &rawKey, &value);
    if (!value) {
      std::free(rawKey);
      break;
    }
    // Owned before the recursion, which may throw.
    MallocText key(rawKey);
    object[key.get()] = fromNode(value, depth);
  }
  return object;
}

Json fromNode(plist_t node, int depth) {
  auto type = plist_get_node_type(node);
  // Counts a container on entry: in {"a": [1]} the dictionary has depth 1, the array 2, and the
  // number adds none. The limit also bounds the recursion.
  if ((type == PLIST_DICT || type == PLIST_ARRAY) && ++depth > kMaxJsonDepth) throw TooDeep{};
  switch (type) {
    case PLIST_DICT:
      return fromDictionary(node, depth);
    case PLIST_ARRAY: {
      Json array = Json::array();
      uint32_t count = plist_array_get_size(node);
      for (uint32_t i = 0; i < count; ++i)
        array.push_back(fromNode(plist_array_get_item(node, i), depth));
      return array;
    }
    case PLIST_STRING: {
      // By pointer and length: a NUL inside the text neither cuts it nor trips the library's
      // own length check.
      uint64_t length = 0;
      const char* text = plist_get_string_ptr(node, &length);
      return std::string(text ? text : "", text ? length : 0);
    }
    case PLIST_BOOLEAN: {
      uint8_t value = 0;
      plist_get_bool_val(node, &value);
      return value != 0;
    }
    case PLIST_UINT: {
      // This libplist keeps every integer as 64 unsigned bits; the XML text of a negative
      // number comes back as its two's complement.
      uint64_t value = 0;
      plist_get_uint_val(node, &value);
      // For example, -1 arrives as 18446744073709551615, above the largest int64_t, and the cast
      // makes it -1 again.
      if (value > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))
        return static_cast<int64_t>(value);
      return value;
    }
    case PLIST_REAL: {
      double value = 0;
      plist_get_real_val(node, &value);
      return value;
    }
    case PLIST_DATE: {
      // A date becomes seconds since 1970: 86400 seconds and 500000 microseconds give 978393600.5.
      int32_t seconds = 0, micro = 0;
      plist_get_date_val(node, &seconds, &micro);
      // Property-list dates count from 2001-01-01.
      return 978307200.0 + seconds + micro / 1e6;
    }
    case PLIST_DATA: {
      char* raw = nullptr;
      uint64_t length = 0;
      plist_get_data_val(node, &raw, &length);
      MallocText data(raw);
      // The bytes go in as they are, so this text need not be valid UTF-8.
      return std::string(raw ? raw : "", length);
    }
    default:
      // Other node kinds become an empty text instead of failing the whole list.
      return std::string();
  }
}

// The first character of `text` that XML 1.0 cannot carry, as "U+XXXX", or the first byte
// that does not begin a UTF-8 sequence, as "byte XX".
std::optional<std::string> firstUnstorable(std::string_view text) {
  auto name = [](const char* form, unsigned value) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, form, value);
    return std::string(buffer);
  };
  for (size_t at = 0; at < text.size();) {
    auto lead = static_cast<unsigned char>(text[at]);
    // The lead byte's high bits give the sequence length; 0 marks a stray continuation byte or an
    // invalid lead.
    size_t length = lead < 0x80           ? 1
                    : (lead >> 5) == 0x6  ? 2
                    : (lead >> 4) == 0xE  ? 3
                    : (lead >> 3) == 0x1E ? 4
                                          : 0;
    if (length == 0 || at + length > text.size()) return name("byte %02X", lead);
    // Keeps the lead byte's payload bits. For C3 A9 the mask is 0x1F, leaving 3, and the next byte
    // makes it (3 << 6) | 0x29 = 0xE9.
    unsigned code = length == 1 ? lead : lead & (0x7F >> length);
    for (size_t i = 1; i < length; ++i) {
      auto next = static_cast<unsigned char>(text[at + i]);
      if ((next & 0xC0) != 0x80) return name("byte %02X", lead);
      code = (code << 6) | (next & 0x3F);
    }
    // The smallest code each length may encode, indexed by length. C0 80 decodes to 0, below 0x80,
    // and is reported as byte C0; surrogates and codes past 10FFFF are malformed too.
    static constexpr unsigned kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    bool malformed =
        code < kSmallest[length] || code > 0x10FFFF || (code >= 0xD800 && code < 0xE000);
    if (malformed) return name("byte %02X", lead);
    // NUL counts as a control here, which lets toNode() pass texts on as C strings.
    bool control = code < 0x20 && code != '\t' && code != '\n' && code != '\r';
    if (control || code == 0xFFFE || code == 0xFFFF) return name("U+%04X", code);
    at += length;
  }
  return std::nullopt;
}

std::string quoted(const std::string& text) {
  // Escapes non-ASCII characters and replaces invalid bytes; the default handler would throw on
  // the very keys being reported.
  return Json(text).dump(-1, ' ', true, Json::error_handler_t::replace);
}

std::optional<std::string> refusalOf(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null:
      return std::string("null has no property-list form");
    case Json::value_t::object:
      for (auto& [key, member] : value.items()) {
        if (auto bad = firstUnstorable(key)) return "the key " + quoted(key) + " holds " + *bad;
        if (auto refusal = refusalOf(member)) return refusal;
      }
      return std::nullopt;
    case Json::value_t::array:
      for (auto& member : value)
        if (auto refusal = refusalOf(member)) return refusal;
      return std::nullopt;
    case Json::value_t::string: {
      if (auto bad = firstUnstorable(value.get_ref<const std::string&>()))
        return "a text holds " + *bad;
      return std::nullopt;
    }
    default:
      return std::nullopt;
  }
}

// libplist writes a carriage return raw; a character reference keeps it through XML readers.
std::string withCarriageReturnsEscaped(std::string xml) {
  // The replacement holds no carriage return, so searching on from the same place ends: "a\rb"
  // becomes "a&#13;b".
  for (size_t at = xml.find('\r'); at != std::string::npos; at = xml.find('\r', at))
    xml.replace(at, 1, "&#13;");
  return xml;
}

// Builds a tree that the caller owns, or null if any part has no form. A child belongs to its
// container once added, so freeing the container on failure frees the earlier children.
plist_t toNode(const Json& value) {
  switch (value.type()) {
    case Json::value_t::object: {
      plist_t dict = plist_new_dict();
      for (auto& [key, member] : value.items()) {
        plist_t child = toNode(member);
        if (!child) {
          plist_free(dict);
          return nullptr;
        }
        plist_dict_set_item(dict, key.c_str(), child);
      }
      return dict;
    }
    case Json::value_t::array: {
      plist_t array = plist_new_array();
      for (auto& member : value) {
        plist_t child = toNode(member);
        if (!child) {
          plist_free(array);
          return nullptr;
        }
        plist_array_append_item(array, child);
      }
      return array;
    }
    case Json::value_t::string:
      return plist_new_string(value.get_ref<const std::string&>().c_str());
    case Json::value_t::boolean:
      return plist_new_bool(value.get<bool>() ? 1 : 0);
    case Json::value_t::number_integer:
      // A negative number travels as its two's complement, which fromNode() turns back.
      return plist_new_uint(static_cast<uint64_t>(value.get<int64_t>()));
    case Json::value_t::number_unsigned:
      return plist_new_uint(value.get<uint64_t>());
    case Json::value_t::number_float:
      return plist_new_real(value.get<double>());
    default:
      return nullptr;
  }
}
}  // namespace

std::optional<Json> parsePropertyList(const std::string& bytes) {
  // libplist takes a 32-bit length, so a larger size would be cut by the cast below.
  if (bytes.empty() || bytes.size() > std::numeric_limits<uint32_t>::max()) return std::nullopt;
  plist_t root = nullptr;
  plist_from_memory(bytes.data(), static_cast<uint32_t>(bytes.size()), &root);
  if (!root) return std::nullopt;
  PlistPtr owner(root);
  try {
    return fromNode(root, 0);
  } catch (const TooDeep&) {
    return std::nullopt;
  }
}

std::optional<Json> readPropertyListFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream bytes;
  // An empty file yields no bytes, which parsePropertyList() refuses.
  bytes << in.rdbuf();
  return parsePropertyList(bytes.str());
}

std::optional<std::string> propertyListRefusal(const Json& value) { return refusalOf(value); }

std::optional<std::string> toXmlPropertyList(const Json& value) {
  // Must precede toNode(), which does not check the characters of keys and texts.
  if (refusalOf(value)) return std::nullopt;
  PlistPtr root(toNode(value));
  if (!root) return std::nullopt;
  char* xml = nullptr;
  uint32_t length = 0;
  plist_to_xml(root.get(), &xml, &length);
  if (!xml) return std::nullopt;
  std::string text(xml, length);
  plist_to_xml_free(xml);
  return withCarriageReturnsEscaped(std::move(text));
}

}  // namespace tavrin::platform

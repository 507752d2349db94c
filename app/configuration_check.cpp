/*
 * Compares a parsed configuration with two tables of keys and returns a text for each mismatch.
 * configurationMistakes() runs check() on the top level and then, when AppExInfo is an object, on
 * its members. check() looks each key up, tests its value with fits() and words the mistake with
 * suggestion() or kindText().
 */
#include "app/configuration_check.h"

#include <algorithm>
#include <cctype>

namespace tavrin::app {

namespace {
// Any lets every value through, so a key marked with it is listed only to count as known.
enum class Kind { Any, Boolean, Object, TextList };

struct KnownKey {
  const char* name;
  Kind kind;
};

// The keys the shell reads; the launch steps check the shape of those marked Any.
constexpr KnownKey kTopLevel[] = {
    {"AppExInfo", Kind::Object}, {"Tasks", Kind::Any}, {"enableDeveloperDebug", Kind::Boolean}};
constexpr KnownKey kExtended[] = {{"enableHttpServer", Kind::Any},
                                  {"autoOffset", Kind::Any},
                                  {"maxSize", Kind::Any},
                                  {"minSize", Kind::Any},
                                  {"size", Kind::Any},
                                  {"menuHideList", Kind::Any},
                                  {"menuTitleList", Kind::Any},
                                  {"bridgeOrigins", Kind::TextList},
                                  {"permissions", Kind::Object},
                                  {"fileInputAttributes", Kind::Boolean}};

// A boolean reads from a number, a boolean or a text; anything else cannot be read.
bool fits(const Json& value, Kind kind) {
  switch (kind) {
    case Kind::Any:
      return true;
    case Kind::Boolean:
      return value.is_boolean() || value.is_number() || value.is_string();
    case Kind::Object:
      return value.is_object();
    case Kind::TextList:
      return value.is_array() &&
             std::all_of(value.begin(), value.end(), [](const Json& e) { return e.is_string(); });
  }
  return true;
}

const char* kindText(Kind kind) {
  switch (kind) {
    case Kind::Boolean:
      return "a boolean";
    case Kind::Object:
      return "an object";
    case Kind::TextList:
      return "an array of texts";
    case Kind::Any:
      break;
  }
  return "a value";
}

// Edits (insertions, deletions, substitutions) between two names, letter case ignored.
size_t distance(const std::string& a, const std::string& b) {
  // `row` holds the distances from the first i letters of `a` to every prefix of `b`, so one row
  // does the work of a full table. For "siz" and "size" it starts as 0 1 2 3 4 and ends as 3 2 1 0
  // 1, giving 1.
  std::vector<size_t> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      size_t above = row[j];
      bool same = std::tolower(static_cast<unsigned char>(a[i - 1])) ==
                  std::tolower(static_cast<unsigned char>(b[j - 1]));
      // Before this write row[j] is still the value above, row[j - 1] is the one to the left and
      // `diagonal` the one above left: a deletion, an insertion, and a substitution or match.
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (same ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

template <size_t N>
std::string suggestion(const std::string& key, const KnownKey (&known)[N]) {
  // Case differences cost nothing, so "autooffset" is 0 edits from autoOffset; a key more than two
  // edits from each entry gets no hint.
  for (const KnownKey& each : known)
    if (distance(key, each.name) <= 2) return std::string(" (did you mean ") + each.name + "?)";
  return "";
}

template <size_t N>
void check(const Json& object, const KnownKey (&known)[N], const std::string& prefix,
           bool unknownKeysCount, std::vector<std::string>& mistakes) {
  for (const auto& item : object.items()) {
    const std::string& key = item.key();
    const Json& value = item.value();
    auto found = std::find_if(std::begin(known), std::end(known),
                              [&key](const KnownKey& each) { return key == each.name; });
    if (found == std::end(known)) {
      // A foreign top-level key in a shared file is passed over here, but a known key is still
      // tested for its kind.
      if (unknownKeysCount)
        mistakes.push_back(prefix + key + " is not a key the shell reads" + suggestion(key, known));
    } else if (!fits(value, found->kind)) {
      mistakes.push_back(prefix + key + " is not used: it is " + value.dump() + ", not " +
                         kindText(found->kind));
    }
  }
}
}  // namespace

std::vector<std::string> configurationMistakes(const Json& configuration, TopLevelKeys keys) {
  std::vector<std::string> mistakes;
  if (!configuration.is_object()) return mistakes;
  check(configuration, kTopLevel, "", keys == TopLevelKeys::OnlyTheShells, mistakes);
  auto extended = configuration.find("AppExInfo");
  // An AppExInfo of another kind was already reported by the first pass. Inside it unknown keys
  // count even in a shared file, since `keys` speaks only of the top level.
  if (extended != configuration.end() && extended->is_object())
    check(*extended, kExtended, "AppExInfo.", true, mistakes);
  return mistakes;
}

}  // namespace tavrin::app

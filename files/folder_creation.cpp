/*
 * Turns a JSON dictionary into POSIX attributes and creates a folder, with its missing parents,
 * that carries them. Each key goes to a reader that checks type and range and throws on bad input,
 * so nothing on disk has changed when a dictionary is refused. Creation then climbs to the nearest
 * existing folder, makes the missing ones from the top down and sets attributes from the bottom
 * up; failures there are answered with false.
 */
#include "files/folder_creation.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <vector>

namespace tavrin::files {

namespace {
// Being noreturn, it lets the readers below end in a call to it instead of a return value.
[[noreturn]] void refuse(const std::string& key, const std::string& why) {
  throw std::invalid_argument("atts: " + key + " " + why);
}

// Floats count when they hold no fraction: 493.0 reads as 493, while 1.5, negative numbers and NaN
// end in refuse().
std::uint64_t wholeNumber(const Json& value, const std::string& key, std::uint64_t largest) {
  if (value.is_number_unsigned()) {
    auto number = value.get<std::uint64_t>();
    if (number <= largest) return number;
  } else if (value.is_number_integer()) {
    auto number = value.get<std::int64_t>();
    if (number >= 0 && static_cast<std::uint64_t>(number) <= largest)
      return static_cast<std::uint64_t>(number);
  } else if (value.is_number_float()) {
    double number = value.get<double>();
    if (number >= 0 && number <= static_cast<double>(largest) && std::floor(number) == number)
      return static_cast<std::uint64_t>(number);
  }
  refuse(key, "must be a whole number from 0 to " + std::to_string(largest));
}

const std::string& textOf(const Json& value, const std::string& key) {
  if (!value.is_string()) refuse(key, "must be a text");
  return value.get_ref<const std::string&>();
}

std::vector<char> lookupBuffer() { return std::vector<char>(16384); }

// The entry's strings live in the buffer, so ERANGE doubles it (16384, then 32768) and asks again.
// An unknown name is no error to getpwnam_r but leaves found null, hence both tests. Only the id
// may leave, as the buffer dies on return.
uid_t userNamed(const std::string& name, const std::string& key) {
  std::vector<char> buffer = lookupBuffer();
  passwd entry{};
  passwd* found = nullptr;
  int error;
  while ((error = ::getpwnam_r(name.c_str(), &entry, buffer.data(), buffer.size(), &found)) ==
         ERANGE)
    buffer.resize(buffer.size() * 2);
  if (error != 0 || !found) refuse(key, "names no user of this system: " + name);
  return found->pw_uid;
}

gid_t groupNamed(const std::string& name, const std::string& key) {
  std::vector<char> buffer = lookupBuffer();
  group entry{};
  group* found = nullptr;
  int error;
  while ((error = ::getgrnam_r(name.c_str(), &entry, buffer.data(), buffer.size(), &found)) ==
         ERANGE)
    buffer.resize(buffer.size() * 2);
  if (error != 0 || !found) refuse(key, "names no group of this system: " + name);
  return found->gr_gid;
}

// Reads `digits` decimal digits at `at`; -1 when they are not all there.
int digitsAt(const std::string& text, size_t at, size_t digits) {
  int value = -1;
  if (at + digits > text.size()) return -1;
  auto [end, error] = std::from_chars(text.data() + at, text.data() + at + digits, value);
  // from_chars stops at the first character that is no digit: "1:" parses as 1, and only the end
  // test turns it into -1.
  return error == std::errc() && end == text.data() + at + digits ? value : -1;
}

// "YYYY-MM-DDTHH:MM:SS", an optional fraction, then "Z": the form of Date.toISOString().
std::optional<timespec> utcDate(const std::string& text) {
  if (text.size() < 20 || text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' ||
      text[16] != ':' || text.back() != 'Z')
    return std::nullopt;
  tm parts{};
  // tm counts years from 1900 and months from 0. The -1 of an unreadable field becomes year -1901
  // or month -2, which the range test below still catches.
  parts.tm_year = digitsAt(text, 0, 4) - 1900;
  parts.tm_mon = digitsAt(text, 5, 2) - 1;
  parts.tm_mday = digitsAt(text, 8, 2);
  parts.tm_hour = digitsAt(text, 11, 2);
  parts.tm_min = digitsAt(text, 14, 2);
  parts.tm_sec = digitsAt(text, 17, 2);
  if (parts.tm_year < -1899 || parts.tm_mon < 0 || parts.tm_mon > 11 || parts.tm_mday < 1 ||
      parts.tm_hour < 0 || parts.tm_hour > 23 || parts.tm_min < 0 || parts.tm_min > 59 ||
      parts.tm_sec < 0 || parts.tm_sec > 59)
    return std::nullopt;
  long nanoseconds = 0;
  size_t end = text.size() - 1;
  if (end > 19) {
    if (text[19] != '.' || end == 20 || end - 20 > 9) return std::nullopt;
    int fraction = digitsAt(text, 20, end - 20);
    if (fraction < 0) return std::nullopt;
    nanoseconds = fraction;
    // Scales the fraction to nine digits: ".250" reads as 250 and is multiplied by ten six times,
    // giving 250000000.
    for (size_t scale = end - 20; scale < 9; ++scale) nanoseconds *= 10;
  }
  tm check = parts;
  // timegm normalizes its argument, so it gets a copy: 2024-02-30 comes back as 1 March, and the
  // changed day shows that the date does not exist.
  time_t seconds = ::timegm(&check);
  if (check.tm_mday != parts.tm_mday || check.tm_mon != parts.tm_mon) return std::nullopt;
  return timespec{seconds, nanoseconds};
}

timespec dateOf(const Json& value, const std::string& key) {
  if (value.is_number()) {
    double seconds = value.get<double>();
    if (std::isfinite(seconds) && std::fabs(seconds) < 1e15) {
      // Rounding down keeps the nanoseconds from going negative, as timespec requires: -1.5
      // becomes -2 seconds and 500000000 nanoseconds.
      double whole = std::floor(seconds);
      return timespec{static_cast<time_t>(whole), static_cast<long>((seconds - whole) * 1e9)};
    }
  } else if (value.is_string()) {
    if (auto date = utcDate(value.get_ref<const std::string&>())) return *date;
  }
  refuse(key, "must be seconds since 1970 or a UTC date text such as 2024-05-01T12:00:00Z");
}

std::string containingFolder(const std::string& path) {
  auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

bool give(const std::string& folder, const FolderAttributes& attributes) {
  // An id of -1 tells lchown to leave that owner or group as it is, so one can be set without the
  // other.
  if ((attributes.owner || attributes.group) &&
      ::lchown(folder.c_str(), attributes.owner.value_or(static_cast<uid_t>(-1)),
               attributes.group.value_or(static_cast<gid_t>(-1))) != 0)
    return false;
  if (attributes.permissions && ::chmod(folder.c_str(), *attributes.permissions) != 0) return false;
  if (attributes.modificationDate) {
    timespec times[2] = {{0, UTIME_OMIT}, *attributes.modificationDate};
    if (::utimensat(AT_FDCWD, folder.c_str(), times, AT_SYMLINK_NOFOLLOW) != 0) return false;
  }
  return true;
}

void removeAll(const std::vector<std::string>& createdDeepestFirst) {
  // A parent is empty only once its child is gone, hence the order. rmdir refuses a folder that
  // holds anything, so items put there meanwhile are kept.
  for (const auto& folder : createdDeepestFirst) ::rmdir(folder.c_str());
}
}  // namespace

FolderAttributes folderAttributesFrom(const Json* attributes) {
  FolderAttributes result;
  if (!attributes || attributes->is_null()) return result;
  if (!attributes->is_object()) throw std::invalid_argument("atts must be a dictionary");
  for (const auto& [key, value] : attributes->items()) {
    if (key == "NSFilePosixPermissions") {
      result.permissions = static_cast<mode_t>(wholeNumber(value, key, 07777));
    } else if (key == "NSFileOwnerAccountName") {
      result.owner = userNamed(textOf(value, key), key);
    } else if (key == "NSFileOwnerAccountID") {
      // The limit stops at -2 because -1 means "no change" to lchown. If a name key and an id key
      // are both given, the one read later wins.
      result.owner = static_cast<uid_t>(wholeNumber(value, key, static_cast<uid_t>(-2)));
    } else if (key == "NSFileGroupOwnerAccountName") {
      result.group = groupNamed(textOf(value, key), key);
    } else if (key == "NSFileGroupOwnerAccountID") {
      result.group = static_cast<gid_t>(wholeNumber(value, key, static_cast<gid_t>(-2)));
    } else if (key == "NSFileModificationDate") {
      result.modificationDate = dateOf(value, key);
    } else {
      refuse(key, "cannot be set on this system");
    }
  }
  return result;
}

bool createFolders(const std::string& path, const FolderAttributes& attributes) {
  std::string folder = path;
  while (folder.size() > 1 && folder.ends_with('/')) folder.pop_back();
  std::vector<std::string> missing;
  struct stat status {};
  // With only /a present, "/a/b/c" collects /a/b/c and then /a/b. Errors other than ENOENT, such
  // as a parent that is a file, end the call before anything is made.
  for (std::string each = folder; ::lstat(each.c_str(), &status) != 0;
       each = containingFolder(each)) {
    if (errno != ENOENT) return false;
    missing.push_back(each);
  }
  std::vector<std::string> created;  // deepest first
  for (auto each = missing.rbegin(); each != missing.rend(); ++each) {
    if (::mkdir(each->c_str(), 0777) == 0) {
      // Inserted at the front to keep the deepest first, the order that removeAll() needs.
      created.insert(created.begin(), *each);
      continue;
    }
    // A "." or ".." in the path, or a folder that appeared meanwhile, is there already.
    struct stat there {};
    if (errno == EEXIST && ::stat(each->c_str(), &there) == 0 && S_ISDIR(there.st_mode)) continue;
    removeAll(created);
    return false;
  }
  // A folder that was there already is a failure, not a success.
  if (created.empty()) return false;
  // This waits until all folders exist, because making a child changes its parent's modification
  // time. Going deepest first, a mode that bars entry to a parent cannot block the way to its
  // children.
  for (const auto& each : created) {
    if (!give(each, attributes)) {
      removeAll(created);
      return false;
    }
  }
  return true;
}

}  // namespace tavrin::files

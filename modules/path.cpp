/*
 * Answers the page's questions about folders, names and file paths. Most getters take the same
 * way: ask the bundle or the user folders for a value, write it to the environment with exported,
 * then pass it through forPage. The export has to come first, because forPage may replace the path
 * with an empty text. The three file checks share pathText, which turns a script argument into a
 * path that can be handed to the system calls.
 */
#include "modules/path.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <filesystem>

#include "bridge/exposure_of.h"
#include "bridge/page_paths.h"
#include "platform/environment.h"

namespace tavrin::modules {

namespace {
using platform::StandardFolder;

constexpr const char* kPrefix = "QUORVEXLAB_MAIN_APP_";

// Sets QUORVEXLAB_MAIN_APP_<suffix> to the value, or removes it when there is none.
void exportVariable(const char* suffix, const std::optional<std::string>& value) {
  std::string name = std::string(kPrefix) + suffix;
  if (value)
    platform::Environment::set(name, *value);
  else
    platform::Environment::unset(name);
}

// Value is std::string or an optional of it. A plain string always sets its variable, even when it
// is empty; only an optional without a value removes it. The value is handed back unchanged, so
// the call can sit inside forPage(...).
template <typename Value>
Value exported(const char* suffix, Value value) {
  exportVariable(suffix, value);
  return value;
}

// The path text of a path question, or none when the argument names no usable path. A text
// of PATH_MAX bytes or more is one the system refuses to look up (ENAMETOOLONG), so it is
// answered without copying it.
std::optional<std::string> pathText(const bridge::Argument& argument) {
  auto text = argument.text();
  // PATH_MAX counts the closing NUL, so the longest text accepted has PATH_MAX - 1 bytes. A NUL
  // inside the text is refused because c_str() would end there: "/tmp", NUL, "x" would be looked
  // up as "/tmp".
  if (!text || text->empty() || text->size() >= PATH_MAX ||
      text->find('\0') != std::string_view::npos)
    return std::nullopt;
  return std::string(*text);
}

// One path component appended as text: a name that starts with "/" stays below the folder.
std::string joined(std::string folder, std::string_view name) {
  // "/home/u" and "Music" give "/home/u/Music", while the folder "/" gives "/Music" without a
  // doubled slash. The "/" operator of std::filesystem::path would drop the folder when the name
  // starts with a slash.
  if (folder.empty() || folder.back() != '/') folder += '/';
  return folder.append(name);
}
}  // namespace

// Both arguments are kept as references, so the bundle and the user folders must outlive this
// object.
Path::Path(const platform::Bundle& bundle, const platform::UserFolders& folders)
    : bundle_(bundle), folders_(folders) {}

std::string Path::forPage(std::string path) const {
  if (bridge::pageCanNameBack(path)) return path;
  // insert reports true only for a path not yet in the set, which limits the log to one line per
  // path for this object's life. The set is mutable because this method is const, and it changes
  // without a lock, so calls must stay on one thread.
  if (leftOut_.insert(path).second) bridge::logLeftOutOfPage(path);
  return {};
}

std::optional<std::string> Path::forPage(std::optional<std::string> path) const {
  // None stays none, so a caller can tell a folder that is missing from one the page could not
  // name, which comes back as "".
  if (!path) return path;
  return forPage(std::move(*path));
}

const bridge::BridgeClass& Path::bridgeClass() const {
  using bridge::ExposureOf;
  // Built on the first call and then shared by every Path, so nothing in a row may depend on a
  // single object; the rows hold member pointers for that reason.
  static const bridge::BridgeClass table =
      ExposureOf<Path>("Path")
          .operation("application", &Path::application, "application")
          .operation("resource", &Path::resource, "resource")
          .operation("homeDir", &Path::homeDir, "homeDir")
          .operation("documentsDir", &Path::documentsDir, "documentsDir")
          .operation("libraryDir", &Path::libraryDir, "libraryDir")
          .operation("tempDir", &Path::tempDir, "tempDir")
          .operation("cacheDir", &Path::cacheDir, "cacheDir")
          .operation("applicationDir", &Path::applicationDir, "applicationDir")
          .operation("desktopDir", &Path::desktopDir, "desktopDir")
          .operation("downloadDir", &Path::downloadDir, "downloadDir")
          .operation("moviesDir", &Path::moviesDir, "moviesDir")
          .operation("musicDir", &Path::musicDir, "musicDir")
          .operation("picturesDir", &Path::picturesDir, "picturesDir")
          .operation("applicationName", &Path::applicationName, "applicationName")
          .operation("userName", &Path::userName, "userName")
          .operation("userFullName", &Path::userFullName, "userFullName")
          .operation("localDocumentsDir", &Path::localDocumentsDir, "localDocumentsDir")
          .operation("localMoviesDir", &Path::localMoviesDir, "localMoviesDir")
          .operation("localMusicDir", &Path::localMusicDir, "localMusicDir")
          .operation("localPicturesDir", &Path::localPicturesDir, "localPicturesDir")
          .operation("localDownloadDir", &Path::localDownloadDir, "localDownloadDir")
          .operation("appWriteableDocumentDir", &Path::appWriteableDocumentDir,
                     "appWriteableDocumentDir")
          .operation("appWriteableDownloadDir", &Path::appWriteableDownloadDir,
                     "appWriteableDownloadDir")
          .operation("appWriteableMoviesDir", &Path::appWriteableMoviesDir, "appWriteableMoviesDir")
          .operation("appWriteableMusicDir", &Path::appWriteableMusicDir, "appWriteableMusicDir")
          .operation("appWriteablePicturesDir", &Path::appWriteablePicturesDir,
                     "appWriteablePicturesDir")
          .operation("appPluginDirPath", &Path::appPluginDirPath, "appPluginDirPath")
          .operation("appUIDirPath", &Path::appUIDirPath, "appUIDirPath")
          .operation("pathIsExist:", &Path::pathIsExist, "pathIsExist")
          .operation("fileIsZeroSize:", &Path::fileIsZeroSize, "fileIsZeroSize")
          .operation("checkPathIsWritable:", &Path::checkPathIsWritable, "checkPathIsWritable")
          .operation("printInfo", &Path::printInfo);
  return table;
}

std::string Path::application() {
  return forPage(exported("BUNDLE_PATH", bundle_.path().string()));
}

std::string Path::resource() {
  return forPage(exported("BUNDLE_RESOURCE_PATH", bundle_.resourcesPath().string()));
}

std::string Path::homeDir() { return forPage(exported("HOMEDIRECTORY", folders_.homeDirectory())); }

// The answer is the home folder's "Documents"; the variable holds the desktop's documents
// folder, which is usually the same one.
std::string Path::documentsDir() {
  exportVariable("DOCUMENTDIRECTORY", folders_.standardFolder(StandardFolder::Documents));
  return forPage(joined(folders_.homeDirectory(), "Documents"));
}

std::string Path::libraryDir() {
  // Split as in documentsDir: the variable takes what the folder lookup gives, while the answer is
  // built from the home folder and is therefore a text in every case. The two can differ.
  exportVariable("LIBRARYDIRECTORY", folders_.standardFolder(StandardFolder::Library));
  return forPage(joined(folders_.homeDirectory(), "Library"));
}

std::string Path::tempDir() {
  return forPage(exported("TEMPORARYDIRECTORY", folders_.temporaryDirectory()));
}

// Common way of the getters for standard folders. The variable is given without its prefix:
// cacheDir passes "CACHESDIRECTORY" and so writes QUORVEXLAB_MAIN_APP_CACHESDIRECTORY.
std::optional<std::string> Path::standardFolder(StandardFolder folder, const char* variable) {
  return forPage(exported(variable, folders_.standardFolder(folder)));
}

std::optional<std::string> Path::cacheDir() {
  return standardFolder(StandardFolder::Caches, "CACHESDIRECTORY");
}
std::optional<std::string> Path::applicationDir() {
  return standardFolder(StandardFolder::Applications, "APPLICATIONDIRECTORY");
}
std::optional<std::string> Path::desktopDir() {
  return standardFolder(StandardFolder::Desktop, "DESKTOPDIRECTORY");
}
std::optional<std::string> Path::downloadDir() {
  return standardFolder(StandardFolder::Downloads, "DOWNLOADSDIRECTORY");
}
std::optional<std::string> Path::moviesDir() {
  return standardFolder(StandardFolder::Movies, "MOVIESDIRECTORY");
}
std::optional<std::string> Path::musicDir() {
  return standardFolder(StandardFolder::Music, "MUSICDIRECTORY");
}
std::optional<std::string> Path::picturesDir() {
  return standardFolder(StandardFolder::Pictures, "PICTURESDIRECTORY");
}

std::optional<std::string> Path::applicationName() {
  // A name does not go through forPage, unlike a location, so it is answered just as the bundle
  // gives it.
  return exported("APPLICATIONNAME", bundle_.infoText("CFBundleName"));
}

std::string Path::userName() { return exported("USERNAME", folders_.userName()); }

std::string Path::userFullName() { return exported("FULLUSERNAME", folders_.fullUserName()); }

std::string Path::localFolderPath(const char* name) const {
  auto home = std::filesystem::path(folders_.accountHomeDirectory()).lexically_normal();
  // lexically_normal keeps a trailing slash, and "/home/u/" has an empty file name. Its
  // parent_path is "/home/u", which only removes the slash. Without this step the parent taken
  // below would be "/home/u" instead of "/home", and the result "/home/u/u/Documents".
  if (!home.has_filename()) home = home.parent_path();
  // An account home of "/home/u" with the user name "u" gives "/home", then "/home/u", then
  // "/home/u/Documents". The last part of the account home is not used: "/srv/h1" with the user
  // name "u" gives "/srv/u/Documents". The path is only put together as text; nothing checks that
  // it exists or creates it.
  return joined(joined(home.parent_path().string(), folders_.userName()), name);
}

std::string Path::localFolder(const char* name, const char* variable) {
  return forPage(exported(variable, localFolderPath(name)));
}

std::string Path::localDocumentsDir() { return localFolder("Documents", "LOCALDOCUMENTSDIR"); }
std::string Path::localMoviesDir() { return localFolder("Movies", "LOCALMOVIESDIR"); }
std::string Path::localMusicDir() { return localFolder("Music", "LOCALMUSICDIR"); }
std::string Path::localPicturesDir() { return localFolder("Pictures", "LOCALPICTURESDIR"); }
std::string Path::localDownloadDir() { return localFolder("Downloads", "LOCALDOWNLOADDIR"); }

// Without an application name there is no folder named after it.
std::optional<std::string> Path::appWriteableFolder(const char* name, const char* variable) {
  // This call also writes the APPLICATIONNAME variable, so each app-writeable getter refreshes two
  // variables.
  std::optional<std::string> application = applicationName();
  std::optional<std::string> folder;
  // With the application name "Demo", the Music folder becomes "/home/u/Music/Demo". Without a
  // name the optional stays empty, and the export below then removes a variable set by an earlier
  // call.
  if (application) folder = joined(localFolderPath(name), *application);
  return forPage(exported(variable, folder));
}

std::optional<std::string> Path::appWriteableDocumentDir() {
  return appWriteableFolder("Documents", "APPWRITEABLEDOCUMENTDIR");
}
std::optional<std::string> Path::appWriteableDownloadDir() {
  return appWriteableFolder("Downloads", "APPDOWNLOADDIR");
}
std::optional<std::string> Path::appWriteableMoviesDir() {
  return appWriteableFolder("Movies", "APPWRITEABLEMOVIESDIR");
}
std::optional<std::string> Path::appWriteableMusicDir() {
  return appWriteableFolder("Music", "APPWRITEABLEMUSICDIR");
}
std::optional<std::string> Path::appWriteablePicturesDir() {
  return appWriteableFolder("Pictures", "APPWRITEABLEPICTURESDIR");
}

std::string Path::appPluginDirPath() const { return forPage(bundle_.pluginsPath().string()); }

std::string Path::appUIDirPath() const {
  return forPage(bundle_.resourcesPath().string() + "/" + "public");
}

// Calls the getters for their side effects and drops the answers: what stays is the variables and
// any log line from forPage. desktopDir is not among them, so its variable changes only when
// desktopDir itself is called. The last two calls write no variable.
void Path::printInfo() {
  application();
  resource();
  homeDir();
  documentsDir();
  libraryDir();
  tempDir();
  cacheDir();
  downloadDir();
  moviesDir();
  musicDir();
  picturesDir();
  applicationDir();
  applicationName();
  userName();
  userFullName();
  localDocumentsDir();
  localMoviesDir();
  localMusicDir();
  localPicturesDir();
  localDownloadDir();
  appWriteableDocumentDir();
  appWriteableDownloadDir();
  appWriteableMoviesDir();
  appWriteableMusicDir();
  appWriteablePicturesDir();
  appPluginDirPath();
  appUIDirPath();
}

bool Path::pathIsExist(const bridge::Argument& path) const {
  auto text = pathText(path);
  struct stat status {};
  // stat follows links, so a link whose target is gone does not exist here. Any other failure,
  // such as a parent folder that may not be searched, also answers false.
  return text && ::stat(text->c_str(), &status) == 0;
}

// The item's own size, not a link target's: attributes are read without following a link.
bool Path::fileIsZeroSize(const bridge::Argument& path) const {
  // What does not exist counts as empty. This test also makes sure that pathText has a value,
  // which the dereference below relies on. A link whose target is gone already ends here, before
  // its own size is read.
  if (!pathIsExist(path)) return true;
  struct stat status {};
  // The item may disappear between the two lookups; it then counts as empty too.
  if (::lstat(pathText(path)->c_str(), &status) != 0) return true;
  // The size of a link is the length of its target's path, so a link to an empty file answers
  // false.
  return status.st_size == 0;
}

bool Path::checkPathIsWritable(const bridge::Argument& path) const {
  auto text = pathText(path);
  struct stat status {};
  // Only a folder, or a link to one, can pass. A regular file answers false whatever its
  // permissions are.
  if (!text || ::stat(text->c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) return false;
  // access checks with the real user and group ids of the process. The answer holds for this
  // moment only, so a later write must still handle failure.
  return ::access(text->c_str(), W_OK) == 0;
}

}  // namespace tavrin::modules

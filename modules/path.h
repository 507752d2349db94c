#pragma once
#include <optional>
#include <set>
#include <string>

#include "bridge/argument.h"
#include "bridge/bridge_object.h"
#include "platform/bundle.h"
#include "platform/user_folders.h"

namespace tavrin::modules {

// The `path` bridge object: the bundle's folders, the user's folders and names, and three
// questions about a path. Every location and name it answers (but the plug-in and public
// folders) is also written into the process environment as a QUORVEXLAB_MAIN_APP_ variable on
// every call, for plug-ins and child processes; this object is those variables' only writer.
// A value that is missing removes its variable rather than leaving an inherited one behind.
//
// A location the page could not name back (not UTF-8 text without NUL: the page would get
// U+FFFD for its bytes and hand back another path) is answered as "", with one log line naming
// it by its URL; its variable still holds the path itself, which the environment carries whole.
//
// Linux has no /Users: the local and app-writeable folders are built below the parent of the
// account's home folder (/home/<login>/Documents), whatever HOME says.
//
// Main thread.
class Path final : public bridge::BridgeObject {
 public:
  Path(const platform::Bundle& bundle, const platform::UserFolders& folders);

  const bridge::BridgeClass& bridgeClass() const override;

  std::string application();
  std::string resource();
  std::string homeDir();
  std::string documentsDir();
  std::string libraryDir();
  std::string tempDir();
  std::optional<std::string> cacheDir();
  std::optional<std::string> applicationDir();
  std::optional<std::string> desktopDir();
  std::optional<std::string> downloadDir();
  std::optional<std::string> moviesDir();
  std::optional<std::string> musicDir();
  std::optional<std::string> picturesDir();
  std::optional<std::string> applicationName();
  std::string userName();
  std::string userFullName();
  std::string localDocumentsDir();
  std::string localMoviesDir();
  std::string localMusicDir();
  std::string localPicturesDir();
  std::string localDownloadDir();
  std::optional<std::string> appWriteableDocumentDir();
  std::optional<std::string> appWriteableDownloadDir();
  std::optional<std::string> appWriteableMoviesDir();
  std::optional<std::string> appWriteableMusicDir();
  std::optional<std::string> appWriteablePicturesDir();
  std::string appPluginDirPath() const;
  std::string appUIDirPath() const;

  // Computes, and so exports, every location but the desktop folder.
  void printInfo();

  // A path that is not text, or is empty, is a path where nothing exists.
  bool pathIsExist(const bridge::Argument& path) const;
  bool fileIsZeroSize(const bridge::Argument& path) const;
  bool checkPathIsWritable(const bridge::Argument& path) const;

 private:
  // The path, or "" for one the page could not name back (logged once per path).
  std::string forPage(std::string path) const;
  std::optional<std::string> forPage(std::optional<std::string> path) const;
  std::optional<std::string> standardFolder(platform::StandardFolder folder, const char* variable);
  // Where "/Users/<login>/<name>" lies here: below the account home folder's parent.
  std::string localFolderPath(const char* name) const;
  std::string localFolder(const char* name, const char* variable);
  std::optional<std::string> appWriteableFolder(const char* name, const char* variable);

  const platform::Bundle& bundle_;
  const platform::UserFolders& folders_;
  // The paths already logged as left out.
  mutable std::set<std::string> leftOut_;
};

}  // namespace tavrin::modules

// The desktop's recent-documents list: items the panels and drops return, items the page
// offers, and the access authorization panel for items the user must confirm.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <exception>
#include <filesystem>

#include "bridge/util_tool.h"
#include "bridge/value_conversion.h"
#include "platform/log.h"
#include "window/file_description.h"
#include "window/recent_documents.h"

namespace tavrin::window {

using bridge::Argument;
using bridge::UtilTool;

namespace {
constexpr const char* kAddName = "-[Window addRecentDocument:]";
constexpr const char* kAuthorizeTitle = "Authorize Confirm?";
constexpr const char* kAuthorizePrompt = "Authorize";
constexpr const char* kAuthorizeMessage = "Authorize Access (Only Read and Write)";

// Tests the folder that holds the item, not the item itself. An empty parentDir is tested as the
// current directory, because access fails on an empty path. A folder that does not exist also
// answers false.
bool folderIsWritable(const std::string& path) {
  std::string folder = namePartsOf(path).parentDir;
  return ::access(folder.empty() ? "." : folder.c_str(), W_OK) == 0;
}
}  // namespace

void RecentDocuments::touch() {
  // The list itself is dropped; the call is made for its effect. A standard exception is logged
  // here, so the window object's constructor, which calls this, carries on.
  try {
    context_.shell.platform.recentDocuments().recentDocumentURLs();
  } catch (const std::exception& failure) {
    log::system("found a error = %s", failure.what());
  }
}

void RecentDocuments::add(const Argument& argument) {
  // The try covers the whole path, including the panel that offer may run, so a standard exception
  // ends in the log and not in the calling script.
  try {
    Json object = UtilTool::argumentObject(argument);
    std::string path = bridge::textOr(object, "url", "");
    bool mustWritable = bridge::booleanOr(object, "mustWritable", false);
    // An empty path names no document.
    if (path.empty()) return;
    // A relative path is resolved against the process's current directory: with /home/u current,
    // "a.txt" becomes "/home/u/a.txt". The item need not exist for this.
    std::string absolute = std::filesystem::absolute(path).string();
    // stat follows symbolic links, so a link to a folder counts as a folder. If stat fails, the
    // item is taken as a file here, and offer's own check then drops it.
    struct stat status {};
    bool folder = ::stat(absolute.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
    offer(fileUrlOf(absolute, folder), mustWritable);
  } catch (const std::exception& failure) {
    log::caughtFailure(kAddName, SourceLine::current(), failure.what());
  }
}

void RecentDocuments::clearAll() {
  context_.shell.platform.recentDocuments().clearRecentDocuments();
}

std::uint64_t RecentDocuments::maximumCount() {
  return context_.shell.platform.recentDocuments().maximumRecentDocumentCount();
}

void RecentDocuments::offer(const std::string& url, bool mustWritable) {
  platform::RecentDocuments& recent = context_.shell.platform.recentDocuments();
  // The duplicate check comes first, so an item already listed costs no file access and opens no
  // panel. It compares the URL texts exactly.
  std::vector<std::string> listed = recent.recentDocumentURLs();
  if (std::ranges::find(listed, url) != listed.end()) return;
  std::optional<std::string> path = pathOfFileUrl(url);
  struct stat status {};
  // The order matters: path must hold a value before it is dereferenced, here and below.
  if (!path || ::stat(path->c_str(), &status) != 0) return;
  bool folder = S_ISDIR(status.st_mode);
  // The conditions run from left to right, so the user is asked only when the flag is set and the
  // folder cannot be written. Refusing leaves the list as it was.
  if (mustWritable && !folderIsWritable(namePartsOf(*path).filePath) &&
      !authorizeAccess(namePartsOf(*path).filePath, folder))
    return;
  recent.noteNewRecentDocumentURL(url);
}

bool RecentDocuments::authorizeAccess(const std::string& path, bool isFolder) {
  std::shared_ptr<platform::FilePanel> panel =
      context_.shell.platform.filePanels().createPanel(platform::FilePanel::Kind::Open);
  // A reference into the panel: the settings below take effect only because they are made before
  // runModal.
  platform::FilePanelSettings& settings = panel->settings();
  settings.title = kAuthorizeTitle;
  settings.prompt = kAuthorizePrompt;
  settings.message = kAuthorizeMessage;
  settings.startLocation = path;
  // Exactly one of these two flags is true, so the panel offers the same kind of item as the one
  // at `path`.
  settings.canChooseDirectories = isFolder;
  settings.canChooseFiles = !isFolder;
  settings.allowsMultipleSelection = false;
  settings.canCreateDirectories = false;
  settings.allowsOtherFileTypes = false;
  // Holding the shared pointer keeps the web view alive while the modal panel runs. If the view is
  // already gone, runModal gets a null pointer.
  auto view = context_.webView.lock();
  return panel->runModal(view.get());
}

}  // namespace tavrin::window

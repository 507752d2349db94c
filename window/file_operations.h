#pragma once
#include <string>
#include <string_view>

#include "bridge/argument.h"
#include "bridge/bridge_object_context.h"
#include "platform/json.h"

namespace tavrin::window {

// The window object's file operations: copy, move and remove an item, create a folder, search
// a folder tree for names, describe an item, show items in the file manager and open an item
// with its default application. Each takes the argument text of the page's call and answers
// through its script callback; findFile also answers the calling script. Main thread; the work
// is done before an operation returns.
class FileOperations {
 public:
  explicit FileOperations(bridge::BridgeObjectContext context) : context_(std::move(context)) {}

  // __copyFileOrDir:withProcessType: and the others: a process type "file" acts on any item,
  // any other text only on folders.
  void copyFileOrDir(const bridge::Argument& argument, const bridge::Argument& processType);
  void moveFileOrDir(const bridge::Argument& argument, const bridge::Argument& processType);
  void removeFileOrDir(const bridge::Argument& argument, const bridge::Argument& processType);

  void createDir(const bridge::Argument& argument);
  // The JSON text of the result that the callback receives; the empty text after a failure.
  std::string findFile(const bridge::Argument& argument);
  void getFileInfo(const bridge::Argument& argument);
  void revealInFinder(const bridge::Argument& argument);
  void preveiwFile(const bridge::Argument& argument);

  static constexpr std::string_view kFileType = "file";
  static constexpr std::string_view kDirType = "dir";

 private:
  enum class Transfer { Copy, Move, Remove };
  void transfer(Transfer kind, const bridge::Argument& argument,
                const bridge::Argument& processType);
  static bool perform(Transfer kind, const std::string& source, const Json* destination);
  void answer(std::string_view callback, const Json& result) const;

  bridge::BridgeObjectContext context_;
};

}  // namespace tavrin::window

// The window object's file operations. The work is FileOperations'; the six copy, move and
// remove operations only add their process type.
#include "window/window.h"

namespace tavrin::window {

using bridge::Argument;

namespace {
// Built on the first call and kept for the life of the program, so the reference handed out stays
// valid. Being local to the function, it also does not depend on the order in which globals of
// other source files are initialised.
const Argument& fileType() {
  static const Argument type = Argument::text(FileOperations::kFileType);
  return type;
}

const Argument& dirType() {
  static const Argument type = Argument::text(FileOperations::kDirType);
  return type;
}
}  // namespace

// Each of these six passes through the two-argument form below rather than calling FileOperations
// itself. For example, copyDir(argument) becomes copyFileOrDir(argument, dirType()), so a change
// to that form affects both the file and the directory operation.
void Window::copyFile(const Argument& argument) { copyFileOrDir(argument, fileType()); }
void Window::copyDir(const Argument& argument) { copyFileOrDir(argument, dirType()); }
void Window::moveFile(const Argument& argument) { moveFileOrDir(argument, fileType()); }
void Window::moveDir(const Argument& argument) { moveFileOrDir(argument, dirType()); }
void Window::removeFile(const Argument& argument) { removeFileOrDir(argument, fileType()); }
void Window::removeDir(const Argument& argument) { removeFileOrDir(argument, dirType()); }

// Scripts can also reach this form through the exposure table, so processType may come from the
// caller and need not be one of the two constants above.
void Window::copyFileOrDir(const Argument& argument, const Argument& processType) {
  fileOperations_.copyFileOrDir(argument, processType);
}

void Window::moveFileOrDir(const Argument& argument, const Argument& processType) {
  fileOperations_.moveFileOrDir(argument, processType);
}

void Window::removeFileOrDir(const Argument& argument, const Argument& processType) {
  fileOperations_.removeFileOrDir(argument, processType);
}

void Window::createDir(const Argument& argument) { fileOperations_.createDir(argument); }

// Unlike its neighbours, this operation hands its result straight back as the return value; the
// others return void.
std::string Window::findFile(const Argument& argument) {
  return fileOperations_.findFile(argument);
}

void Window::getFileInfo(const Argument& argument) { fileOperations_.getFileInfo(argument); }

void Window::revealInFinder(const Argument& argument) { fileOperations_.revealInFinder(argument); }

// The spelling is shared with the exposure table, where it is also the script name, so correcting
// it there would break pages that call it.
void Window::preveiwFile(const Argument& argument) { fileOperations_.preveiwFile(argument); }

// The last three operations give no script name and take two arguments, one for each colon in
// their names.
void Window::exposeFileOperations(Exposure& exposure) {
  exposure.operation("copyFile:", &Window::copyFile, "copyFile")
      .operation("copyDir:", &Window::copyDir, "copyDir")
      .operation("moveFile:", &Window::moveFile, "moveFile")
      .operation("moveDir:", &Window::moveDir, "moveDir")
      .operation("removeFile:", &Window::removeFile, "removeFile")
      .operation("removeDir:", &Window::removeDir, "removeDir")
      .operation("createDir:", &Window::createDir, "createDir")
      .operation("findFile:", &Window::findFile, "findFile")
      .operation("getFileInfo:", &Window::getFileInfo, "getFileInfo")
      .operation("revealInFinder:", &Window::revealInFinder, "revealInFinder")
      .operation("preveiwFile:", &Window::preveiwFile, "preveiwFile")
      .operation("__copyFileOrDir:withProcessType:", &Window::copyFileOrDir)
      .operation("__moveFileOrDir:withProcessType:", &Window::moveFileOrDir)
      .operation("__removeFileOrDir:withProcessType:", &Window::removeFileOrDir);
}

}  // namespace tavrin::window

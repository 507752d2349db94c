// The window object's recent documents. The work is RecentDocuments'.
#include "window/window.h"

namespace tavrin::window {

void Window::addRecentDocument(const bridge::Argument& argument) { recentDocuments_.add(argument); }

void Window::clearAllRecentDocuments() { recentDocuments_.clearAll(); }

std::uint64_t Window::maxRecentDocumentCount() { return recentDocuments_.maximumCount(); }

// Opened files arrive here with mustWritable false, through the callback given to
// fileDescriptionRecord; scripts can call it too and choose the flag themselves.
void Window::autoAddToRecentDocumentController(const std::string& url, bool mustWritable) {
  recentDocuments_.offer(url, mustWritable);
}

// Each colon in a name stands for one argument, so the last entry takes two, the url and the flag,
// while the two without a colon take none.
void Window::exposeRecentDocuments(Exposure& exposure) {
  exposure.operation("addRecentDocument:", &Window::addRecentDocument, "addRecentDocument")
      .operation("clearAllRecentDocuments", &Window::clearAllRecentDocuments,
                 "clearAllRecentDocuments")
      .operation("maxRecentDocumentCount", &Window::maxRecentDocumentCount)
      .operation("_autoAddToRecentDocumentController:mustWritable:",
                 &Window::autoAddToRecentDocumentController);
}

}  // namespace tavrin::window

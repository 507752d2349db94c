#pragma once
#include <string>
#include <vector>

#include "bridge/argument.h"
#include "bridge/bridge_object_context.h"
#include "window/file_description.h"

namespace tavrin::window {

// Files and folders dropped on the window: the drop settings, and the hand-over that filters
// the dropped items and passes their records to the page's drop callback; an alert tells the
// user when none was accepted. Main thread.
class Drops {
 public:
  static constexpr const char* kDefaultCallback = "app.dragDropJSCallback";

  Drops(const bridge::BridgeObjectContext& context, RecentDocumentOffer offer)
      : context_(context), offer_(std::move(offer)) {}
  Drops(const Drops&) = delete;
  Drops& operator=(const Drops&) = delete;

  // Whether the items of a hand-over become loadable by the page: those the user dropped do,
  // those a page names itself do not.
  enum class GrantLoads { Yes, No };
  // Whether any item was accepted and handed to the page.
  bool handOver(const std::vector<std::string>& items, GrantLoads grant);

  // The script's setters, each taking an argument object; each changes its setting only when
  // its key is present.
  void setAllowFileFromScript(const bridge::Argument& argument);
  void setAllowDirectoryFromScript(const bridge::Argument& argument);
  void setAllowedTypesFromScript(const bridge::Argument& argument);
  void setCallbackFromScript(const bridge::Argument& argument);

  const std::string& callback() const { return callback_; }
  void setCallback(std::string callback) { callback_ = std::move(callback); }
  const std::vector<std::string>& allowedTypes() const { return allowedTypes_; }
  void setAllowedTypes(std::vector<std::string> types) { allowedTypes_ = std::move(types); }
  bool allowsDirectories() const { return allowDirectories_; }
  void setAllowsDirectories(bool allow) { allowDirectories_ = allow; }
  bool allowsFiles() const { return allowFiles_; }
  void setAllowsFiles(bool allow) { allowFiles_ = allow; }

 private:
  bool accepts(const std::string& item) const;
  std::string refusedMessage() const;
  void showAlert(const std::string& message);

  // The window object's context, which outlives this object.
  const bridge::BridgeObjectContext& context_;
  RecentDocumentOffer offer_;
  std::string callback_ = kDefaultCallback;
  std::vector<std::string> allowedTypes_{"*"};
  bool allowDirectories_ = true;
  bool allowFiles_ = true;
};

}  // namespace tavrin::window

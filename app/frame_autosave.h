#pragma once
#include <optional>
#include <string>

#include "platform/main_queue.h"
#include "platform/preference_store.h"
#include "platform/window.h"

namespace tavrin::app {

// Keeps a window's frame under an autosave name in the preference store: restored when the
// name is given, saved when the frame changes. One window holds a name at a time; a second
// window asking for a held name keeps its frame unsaved.
class FrameAutosave {
 public:
  FrameAutosave(platform::PreferenceStore& preferences, platform::MainQueue& mainQueue);

  // Answers false, changing nothing, when another window holds the name.
  bool attach(const std::string& name, platform::Window& window);
  void detach(const platform::Window& window);

  static std::string preferenceKey(const std::string& name) { return "NSWindow Frame " + name; }
  static std::string frameText(const platform::Rect& frame);
  static std::optional<platform::Rect> parseFrameText(const std::string& text);

 private:
  void scheduleSave();
  void save();

  platform::PreferenceStore& preferences_;
  platform::MainQueue& mainQueue_;
  std::string name_;
  platform::Window* holder_ = nullptr;
  bool saveScheduled_ = false;
};

}  // namespace tavrin::app

#include "app/frame_autosave.h"

#include <cmath>
#include <sstream>

namespace tavrin::app {

FrameAutosave::FrameAutosave(platform::PreferenceStore& preferences, platform::MainQueue& mainQueue)
    : preferences_(preferences), mainQueue_(mainQueue) {}

std::string FrameAutosave::frameText(const platform::Rect& frame) {
  std::ostringstream text;
  text << std::lround(frame.x) << ' ' << std::lround(frame.y) << ' ' << std::lround(frame.width)
       << ' ' << std::lround(frame.height);
  return text.str();
}

std::optional<platform::Rect> FrameAutosave::parseFrameText(const std::string& text) {
  std::istringstream in(text);
  platform::Rect frame;
  if (!(in >> frame.x >> frame.y >> frame.width >> frame.height)) return std::nullopt;
  if (frame.width <= 0 || frame.height <= 0) return std::nullopt;
  return frame;
}

bool FrameAutosave::attach(const std::string& name, platform::Window& window) {
  if (holder_ && holder_ != &window) return false;
  holder_ = &window;
  name_ = name;
  if (auto saved = preferences_.value(preferenceKey(name)); saved && saved->is_string())
    if (auto frame = parseFrameText(saved->get<std::string>())) window.setFrame(*frame);
  window.setFrameChangedHandler([this] { scheduleSave(); });
  return true;
}

void FrameAutosave::detach(const platform::Window& window) {
  if (holder_ != &window) return;
  holder_->setFrameChangedHandler({});
  holder_ = nullptr;
}

void FrameAutosave::scheduleSave() {
  // A drag sends many frame changes; one write per turn of the loop is enough.
  if (saveScheduled_) return;
  saveScheduled_ = true;
  mainQueue_.post([this] {
    saveScheduled_ = false;
    save();
  });
}

void FrameAutosave::save() {
  if (!holder_ || !holder_->isVisible()) return;
  // Showing the window at launch reports its frame: the same frame is not written again, which
  // spares the launch a synchronous write.
  std::string text = frameText(holder_->frame());
  if (auto saved = preferences_.value(preferenceKey(name_)); saved && *saved == text) return;
  preferences_.setValue(preferenceKey(name_), text);
  preferences_.synchronize();
}

}  // namespace tavrin::app

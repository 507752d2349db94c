#pragma once
#include <filesystem>
#include <string>

namespace tavrin::platform {

// Plays short sounds in the background. Main thread; each call starts a sound of its own, so
// calls in quick succession play at the same time. A sound that cannot be found or played
// plays nothing and fails nowhere.
class SoundPlayer {
 public:
  virtual ~SoundPlayer() = default;

  // The file is read as it plays, not loaded first.
  virtual void playFile(const std::filesystem::path& path) = 0;
  // A sound of the desktop's sound theme by its event id ("bell", "message-new-instant").
  virtual void playSystemSound(const std::string& name) = 0;
};

}  // namespace tavrin::platform

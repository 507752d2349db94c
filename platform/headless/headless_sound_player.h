/*
 * Plays nothing: each request is appended to one of two public lists, files by path and system
 * sounds by name, in call order, repeats included.
 */
#pragma once
#include <filesystem>
#include <string>
#include <vector>

#include "platform/sound_player.h"

namespace tavrin::platform::headless {

// Records what it was asked to play.
class HeadlessSoundPlayer final : public SoundPlayer {
 public:
  void playFile(const std::filesystem::path& path) override { files.push_back(path); }
  void playSystemSound(const std::string& name) override { systemSounds.push_back(name); }

  std::vector<std::filesystem::path> files;
  std::vector<std::string> systemSounds;
};

}  // namespace tavrin::platform::headless

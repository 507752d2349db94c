#pragma once
#include <canberra.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/sound_player.h"

namespace tavrin::platform::gtk {

// The file name of libcanberra, which the player loads with its first sound.
inline constexpr const char* kCanberraLibrary = "libcanberra.so.0";

// libcanberra, which plays through the desktop's sound server or the sound card and decodes
// WAV and Ogg Vorbis. Where nothing can play, the first failure is logged and later ones are
// not.
class GtkSoundPlayer final : public SoundPlayer {
 public:
  GtkSoundPlayer(const std::string& applicationId, const std::string& applicationName);

  void playFile(const std::filesystem::path& path) override;
  void playSystemSound(const std::string& name) override;

 private:
  struct ContextDeleter {
    void operator()(ca_context* context) const;
  };
  // Makes the sound context on the first sound; false, after one logged failure, where none
  // can be made.
  bool ensureContext();
  // Plays with `key` set to `value`, under an id of its own so that no call cancels another;
  // answers libcanberra's error code.
  int play(const char* key, const std::string& value);
  void report(const std::string& what, const std::string& reason);

  std::string applicationId_;
  std::string applicationName_;
  std::unique_ptr<ca_context, ContextDeleter> context_;
  bool contextTried_ = false;
  std::uint32_t nextId_ = 1;
  bool reported_ = false;
};

}  // namespace tavrin::platform::gtk

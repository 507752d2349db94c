#include "platform/gtk/sound_player.h"

#include "platform/log.h"

namespace tavrin::platform::gtk {

GtkSoundPlayer::GtkSoundPlayer(const std::string& applicationId,
                               const std::string& applicationName) {
  ca_context* context = nullptr;
  int error = ca_context_create(&context);
  if (error != CA_SUCCESS) {
    report(error, "the sound context");
    return;
  }
  context_.reset(context);
  ca_context_change_props(context, CA_PROP_APPLICATION_NAME, applicationName.c_str(),
                          CA_PROP_APPLICATION_ID, applicationId.c_str(), nullptr);
}

void GtkSoundPlayer::playFile(const std::filesystem::path& path) {
  play(CA_PROP_MEDIA_FILENAME, path.string());
}

void GtkSoundPlayer::playSystemSound(const std::string& name) { play(CA_PROP_EVENT_ID, name); }

void GtkSoundPlayer::play(const char* key, const std::string& value) {
  if (!context_ || value.empty()) return;
  int error = ca_context_play(context_.get(), nextId_++, key, value.c_str(), nullptr);
  // A sound that does not exist plays nothing, and that is no failure.
  if (error != CA_SUCCESS && error != CA_ERROR_NOTFOUND) report(error, value);
}

void GtkSoundPlayer::report(int error, const std::string& what) {
  if (reported_) return;
  reported_ = true;
  log::system("Cannot play sounds (%s): %s", what.c_str(), ca_strerror(error));
}

}  // namespace tavrin::platform::gtk

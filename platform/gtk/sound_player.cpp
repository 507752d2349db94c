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

// libcanberra also answers "not found" when there is no sound device at all. A file that the
// caller found is there, so for files that answer is reported; for a theme sound it usually
// means the theme has no such sound, which is no failure.
void GtkSoundPlayer::playFile(const std::filesystem::path& path) {
  int error = play(CA_PROP_MEDIA_FILENAME, path.string());
  if (error != CA_SUCCESS) report(error, path.string());
}

void GtkSoundPlayer::playSystemSound(const std::string& name) {
  int error = play(CA_PROP_EVENT_ID, name);
  if (error != CA_SUCCESS && error != CA_ERROR_NOTFOUND) report(error, name);
}

int GtkSoundPlayer::play(const char* key, const std::string& value) {
  if (!context_ || value.empty()) return CA_SUCCESS;
  return ca_context_play(context_.get(), nextId_++, key, value.c_str(), nullptr);
}

void GtkSoundPlayer::report(int error, const std::string& what) {
  if (reported_) return;
  reported_ = true;
  log::warning("Cannot play sounds (%s): %s", what.c_str(), ca_strerror(error));
}

}  // namespace tavrin::platform::gtk

#include "platform/gtk/sound_player.h"

#include "platform/log.h"

namespace tavrin::platform::gtk {

GtkSoundPlayer::GtkSoundPlayer(const std::string& applicationId,
                               const std::string& applicationName) {
  ca_context* context = nullptr;
  int error = ca_context_create(&context);
  if (error != CA_SUCCESS) {
    report("the sound context", ca_strerror(error));
    return;
  }
  context_.reset(context);
  ca_context_change_props(context, CA_PROP_APPLICATION_NAME, applicationName.c_str(),
                          CA_PROP_APPLICATION_ID, applicationId.c_str(), nullptr);
}

// libcanberra also answers "not found" when there is no sound device at all. For a file that
// is there, that answer means the device, and the line says so; for a theme sound it usually
// means the theme has no such sound, which is no failure.
void GtkSoundPlayer::playFile(const std::filesystem::path& path) {
  int error = play(CA_PROP_MEDIA_FILENAME, path.string());
  std::error_code missing;
  if (error == CA_ERROR_NOTFOUND && std::filesystem::is_regular_file(path, missing))
    report(path.string(), std::string("no sound device is there (") + ca_strerror(error) + ")");
  else if (error != CA_SUCCESS)
    report(path.string(), ca_strerror(error));
}

void GtkSoundPlayer::playSystemSound(const std::string& name) {
  int error = play(CA_PROP_EVENT_ID, name);
  if (error != CA_SUCCESS && error != CA_ERROR_NOTFOUND) report(name, ca_strerror(error));
}

int GtkSoundPlayer::play(const char* key, const std::string& value) {
  if (!context_ || value.empty()) return CA_SUCCESS;
  return ca_context_play(context_.get(), nextId_++, key, value.c_str(), nullptr);
}

void GtkSoundPlayer::report(const std::string& what, const std::string& reason) {
  if (reported_) return;
  reported_ = true;
  log::warning("Cannot play sounds (%s): %s", what.c_str(), reason.c_str());
}

}  // namespace tavrin::platform::gtk

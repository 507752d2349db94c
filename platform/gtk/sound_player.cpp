#include "platform/gtk/sound_player.h"

#include <dlfcn.h>

#include "platform/log.h"

namespace tavrin::platform::gtk {

namespace {
// libcanberra and what it brings (the Vorbis decoder, tdb, ltdl) are loaded with the first
// sound rather than before every launch's main. The library stays mapped for the process's
// life, so its functions stay callable.
struct Canberra {
  int (*create)(ca_context**) = nullptr;
  int (*destroy)(ca_context*) = nullptr;
  int (*changeProps)(ca_context*, ...) = nullptr;
  int (*play)(ca_context*, std::uint32_t, ...) = nullptr;
  const char* (*strerror)(int) = nullptr;
  std::string failure;
};

template <class Function>
bool bind(void* library, const char* name, Function& function, std::string& failure) {
  function = reinterpret_cast<Function>(::dlsym(library, name));
  if (!function) failure = std::string(kCanberraLibrary) + " has no " + name;
  return function != nullptr;
}

Canberra loadCanberra() {
  Canberra loaded;
  void* library = ::dlopen(kCanberraLibrary, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
  if (!library) {
    const char* reason = ::dlerror();
    loaded.failure = reason ? reason : "cannot load " + std::string(kCanberraLibrary);
    return loaded;
  }
  std::string& failure = loaded.failure;
  if (bind(library, "ca_context_create", loaded.create, failure) &&
      bind(library, "ca_context_destroy", loaded.destroy, failure) &&
      bind(library, "ca_context_change_props", loaded.changeProps, failure) &&
      bind(library, "ca_context_play", loaded.play, failure) &&
      bind(library, "ca_strerror", loaded.strerror, failure))
    return loaded;
  ::dlclose(library);
  return loaded;
}

const Canberra& canberra() {
  static const Canberra loaded = loadCanberra();
  return loaded;
}
}  // namespace

void GtkSoundPlayer::ContextDeleter::operator()(ca_context* context) const {
  canberra().destroy(context);
}

GtkSoundPlayer::GtkSoundPlayer(const std::string& applicationId, const std::string& applicationName)
    : applicationId_(applicationId), applicationName_(applicationName) {}

bool GtkSoundPlayer::ensureContext() {
  if (context_ || contextTried_) return context_ != nullptr;
  contextTried_ = true;
  const Canberra& library = canberra();
  if (!library.failure.empty()) {
    report("the sound library", library.failure);
    return false;
  }
  ca_context* context = nullptr;
  int error = library.create(&context);
  if (error != CA_SUCCESS) {
    report("the sound context", library.strerror(error));
    return false;
  }
  context_.reset(context);
  library.changeProps(context, CA_PROP_APPLICATION_NAME, applicationName_.c_str(),
                      CA_PROP_APPLICATION_ID, applicationId_.c_str(), nullptr);
  return true;
}

// libcanberra also answers "not found" when there is no sound device at all. For a file that
// is there, that answer means the device, and the line says so; for a theme sound it usually
// means the theme has no such sound, which is no failure.
void GtkSoundPlayer::playFile(const std::filesystem::path& path) {
  int error = play(CA_PROP_MEDIA_FILENAME, path.string());
  std::error_code missing;
  if (error == CA_ERROR_NOTFOUND && std::filesystem::is_regular_file(path, missing))
    report(path.string(),
           std::string("no sound device is there (") + canberra().strerror(error) + ")");
  else if (error != CA_SUCCESS)
    report(path.string(), canberra().strerror(error));
}

void GtkSoundPlayer::playSystemSound(const std::string& name) {
  int error = play(CA_PROP_EVENT_ID, name);
  if (error != CA_SUCCESS && error != CA_ERROR_NOTFOUND) report(name, canberra().strerror(error));
}

int GtkSoundPlayer::play(const char* key, const std::string& value) {
  if (value.empty() || !ensureContext()) return CA_SUCCESS;
  return canberra().play(context_.get(), nextId_++, key, value.c_str(), nullptr);
}

void GtkSoundPlayer::report(const std::string& what, const std::string& reason) {
  if (reported_) return;
  reported_ = true;
  log::warning("Cannot play sounds (%s): %s", what.c_str(), reason.c_str());
}

}  // namespace tavrin::platform::gtk

/*
 * Plays sound files and theme sounds for the page. Both operations read their argument with
 * plainText, stop quietly when there is none, and hand the rest to the platform's sound player.
 * The try block encloses the whole body, so the ConversionError of an opaque argument is logged
 * like any other std::exception.
 */
#include "modules/sound.h"

#include <exception>

#include "bridge/exposure_of.h"
#include "bridge/utils.h"
#include "modules/plain_value.h"
#include "platform/log.h"

namespace tavrin::modules {

const bridge::BridgeClass& Sound::bridgeClass() const {
  static const bridge::BridgeClass table =
      bridge::ExposureOf<Sound>("Sound")
          .operation("play:", &Sound::play, "play")
          .operation("playSystem:", &Sound::playSystem, "playSystem");
  return table;
}

void Sound::play(const bridge::Argument& resource) {
  try {
    auto relative = plainText(resource);
    if (!relative) return;
    // An empty optional means there is no file to play, and the call ends without a log line.
    auto path = bridge::pathForResource(context_.shell.bundle, *relative);
    if (path) context_.shell.platform.soundPlayer().playFile(*path);
  } catch (const std::exception& failure) {
    log::caughtFailure("-[Sound play:]", SourceLine::current(), failure.what());
  }
}

void Sound::playSystem(const bridge::Argument& name) {
  try {
    auto text = plainText(name);
    if (text && !text->empty()) context_.shell.platform.soundPlayer().playSystemSound(*text);
  } catch (const std::exception& failure) {
    log::caughtFailure("-[Sound playSystem:]", SourceLine::current(), failure.what());
  }
}

}  // namespace tavrin::modules

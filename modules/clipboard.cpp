/*
 * Moves plain text between script and the platform's pasteboard. No copy is kept here, so each
 * paste reads the pasteboard afresh.
 */
#include "modules/clipboard.h"

#include <exception>

#include "bridge/exposure_of.h"
#include "modules/plain_value.h"
#include "platform/log.h"

namespace tavrin::modules {

const bridge::BridgeClass& Clipboard::bridgeClass() const {
  static const bridge::BridgeClass table = bridge::ExposureOf<Clipboard>("Clipboard")
                                               .operation("copy:", &Clipboard::copy, "copy")
                                               .operation("paste", &Clipboard::paste, "paste");
  return table;
}

void Clipboard::copy(const bridge::Argument& text) {
  try {
    // A value with no plain text is written as "", replacing the earlier text instead of leaving
    // it.
    context_.shell.platform.pasteboard().setText(plainText(text).value_or(""));
  } catch (const std::exception& failure) {
    log::caughtFailure("-[Clipboard copy:]", SourceLine::current(), failure.what());
  }
}

std::string Clipboard::paste() {
  try {
    return context_.shell.platform.pasteboard().text().value_or("");
  } catch (const std::exception& failure) {
    log::caughtFailure("-[Clipboard paste]", SourceLine::current(), failure.what());
    // Script gets the same answer as for a clipboard without text; only the log tells a failed
    // read apart.
    return "";
  }
}

}  // namespace tavrin::modules

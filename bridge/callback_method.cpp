/*
 * Runs a method's body on its parsed argument and posts the result, keeping std::exception
 * failures from reaching the caller.
 */
#include "bridge/callback_method.h"

#include <exception>
#include <string>

#include "bridge/util_tool.h"
#include "bridge/value_conversion.h"
#include "platform/log.h"

namespace tavrin::bridge {

void answerThroughCallback(const BridgeObjectContext& context, std::string_view operation,
                           const Argument& argument, const CallbackBody& body, SourceLine caller) {
  // Covers parsing, the body and the posting alike; an exception not derived from std::exception
  // still passes through.
  try {
    Json arguments = UtilTool::argumentObject(argument);
    std::string callback = textOr(arguments, "callback", "");
    if (std::optional<Json> result = body(arguments))
      UtilTool::postCallback(context, callback, *result);
  } catch (const std::exception& failure) {
    log::caughtFailure(operation, caller, failure.what());
  }
}

}  // namespace tavrin::bridge

#pragma once
#include <functional>
#include <optional>
#include <string_view>

#include "bridge/argument.h"
#include "bridge/bridge_object_context.h"
#include "platform/json.h"
#include "platform/source_line.h"

namespace tavrin::bridge {

// The work of a method that answers through its callback: given the argument object, the result
// to post, or none when the method stays silent.
using CallbackBody = std::function<std::optional<Json>(const Json& arguments)>;

// The frame of a JSON-argument method that answers through its callback: reads the argument
// object and its "callback", runs `body` and posts what it returns to the callback. A failure
// thrown on the way is logged under `operation` (its full name) with the caller's source line,
// and nothing is posted.
void answerThroughCallback(const BridgeObjectContext& context, std::string_view operation,
                           const Argument& argument, const CallbackBody& body,
                           SourceLine caller = SourceLine::current());

}  // namespace tavrin::bridge

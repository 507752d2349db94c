#pragma once
#include <string>
#include <string_view>

namespace tavrin::bridge {

// The script name of an operation that its class's name table does not list: a "$" before
// every "_", then every ":" turned into "_" (setServices_libCallbackObj: is reached as
// setServices$_libCallbackObj_).
std::string defaultScriptName(std::string_view selector);

}  // namespace tavrin::bridge

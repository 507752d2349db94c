#pragma once
// Typed conversions between operations' C++ parameters and results and the values that cross
// the bridge. Used by ExposureOf; a parameter or result type not listed here does not compile.
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "bridge/argument.h"
#include "bridge/bridge_object.h"
#include "bridge/script_error.h"
#include "bridge/script_result.h"
#include "platform/json.h"

namespace tavrin::bridge {

// A JSON value returned directly: texts, numbers and lists as such, a boolean as 0 or 1, null
// as undefined, a dictionary as an opaque native object.
ScriptResult jsonResult(const Json& value);

template <typename T>
struct IsVector : std::false_type {};
template <typename T>
struct IsVector<std::vector<T>> : std::true_type {};
template <typename T>
struct IsOptional : std::false_type {};
template <typename T>
struct IsOptional<std::optional<T>> : std::true_type {};
template <typename T>
struct IsSharedObject : std::false_type {};
template <typename T>
struct IsSharedObject<std::shared_ptr<T>> : std::is_base_of<BridgeObject, T> {};

template <typename R>
ScriptResult toScriptResult(R&& value) {
  using V = std::remove_cvref_t<R>;
  if constexpr (std::is_same_v<V, ScriptResult>) {
    return std::forward<R>(value);
  } else if constexpr (std::is_same_v<V, bool>) {
    return ScriptResult::truth(value);
  } else if constexpr (std::is_arithmetic_v<V>) {
    return ScriptResult::number(static_cast<double>(value));
  } else if constexpr (std::is_same_v<V, std::string> && !std::is_lvalue_reference_v<R>) {
    // A returned text is moved, not copied: it may be megabytes.
    return ScriptResult::text(std::move(value));
  } else if constexpr (std::is_convertible_v<V, std::string_view>) {
    return ScriptResult::text(std::string(std::string_view(value)));
  } else if constexpr (std::is_same_v<V, Json>) {
    return jsonResult(value);
  } else if constexpr (IsOptional<V>::value) {
    return value ? toScriptResult(*std::forward<R>(value)) : ScriptResult();
  } else if constexpr (IsVector<V>::value) {
    std::vector<ScriptResult> items;
    items.reserve(value.size());
    for (auto& item : value) items.push_back(toScriptResult(item));
    return ScriptResult::list(std::move(items));
  } else if constexpr (IsSharedObject<V>::value) {
    return ScriptResult::object(std::forward<R>(value));
  } else {
    static_assert(sizeof(V) == 0, "this result type cannot cross the bridge");
  }
}

// The parameter types an operation may declare: the raw Argument, text (a non-text argument
// is a script error; none is the empty text), an optional text (none for none), any number
// or bool (the script's own number conversion), or a shared bridge object (null for any
// other value).
template <typename P>
struct FromArgument;

template <>
struct FromArgument<Argument> {
  static const Argument& get(const Argument& argument) { return argument; }
};

template <>
struct FromArgument<std::string_view> {
  static std::string_view get(const Argument& argument) {
    if (argument.isNone()) return {};
    if (auto text = argument.text()) return *text;
    throw ScriptError("expected a text argument, got " + argument.describe());
  }
};

template <>
struct FromArgument<std::string> {
  static std::string get(const Argument& argument) {
    return std::string(FromArgument<std::string_view>::get(argument));
  }
};

template <typename T>
struct FromArgument<std::optional<T>> {
  static std::optional<T> get(const Argument& argument) {
    if (argument.isNone()) return std::nullopt;
    return FromArgument<T>::get(argument);
  }
};

template <typename T>
struct FromArgument<std::shared_ptr<T>> {
  // Any value that is not such a native object arrives as null, as a foreign object would.
  static std::shared_ptr<T> get(const Argument& argument) {
    return std::dynamic_pointer_cast<T>(argument.object());
  }
};

template <typename P>
requires std::is_arithmetic_v<P>
struct FromArgument<P> {
  static P get(const Argument& argument) {
    double number = argument.toNumber();
    if constexpr (std::is_same_v<P, bool>) {
      return number != 0 && !std::isnan(number);
    } else if constexpr (std::is_floating_point_v<P>) {
      return static_cast<P>(number);
    } else {
      if (std::isnan(number)) return 0;
      double low = static_cast<double>(std::numeric_limits<P>::min());
      double high = static_cast<double>(std::numeric_limits<P>::max());
      return static_cast<P>(number < low ? low : number >= high ? high : std::trunc(number));
    }
  }
};

template <typename P>
decltype(auto) fromArgument(Arguments arguments, size_t index) {
  static const Argument missing;
  return FromArgument<std::remove_cvref_t<P>>::get(index < arguments.size() ? arguments[index]
                                                                            : missing);
}

}  // namespace tavrin::bridge

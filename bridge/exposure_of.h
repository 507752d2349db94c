#pragma once
// The typed way to write a bridge class's exposure table:
//
//   const BridgeClass& Dock::bridgeClass() const {
//     static const BridgeClass table = ExposureOf<Dock>("Dock")
//         .operation("setBadge:", &Dock::setBadge)          // reached as setBadge_
//         .operation("copyFile:", &Dock::copyFile, "copyFile")
//         .field("badge", &Dock::badge_);
//     return table;
//   }
//
// Each member function's parameters and result are converted as script_conversion.h says; the
// selector must carry one ":" per parameter.
#include <stdexcept>
#include <string>
#include <tuple>
#include <utility>

#include "bridge/bridge_class.h"
#include "bridge/script_conversion.h"

namespace tavrin::bridge {

template <typename T>
class ExposureOf {
 public:
  explicit ExposureOf(std::string className) : table_(std::move(className)) {}

  template <typename R, typename... P>
  ExposureOf& operation(std::string selector, R (T::*method)(P...),
                        std::optional<std::string> scriptName = {}) {
    checkArity(selector, sizeof...(P));
    table_.operation(std::move(selector), invoker(method, std::index_sequence_for<P...>{}),
                     std::move(scriptName));
    return *this;
  }

  template <typename R, typename... P>
  ExposureOf& operation(std::string selector, R (T::*method)(P...) const,
                        std::optional<std::string> scriptName = {}) {
    checkArity(selector, sizeof...(P));
    table_.operation(std::move(selector), invoker(method, std::index_sequence_for<P...>{}),
                     std::move(scriptName));
    return *this;
  }

  ExposureOf& hidden(std::string selector) {
    table_.hidden(std::move(selector));
    return *this;
  }

  // A data member that script reads and assigns.
  template <typename V>
  ExposureOf& field(std::string name, V T::*member,
                    BridgeClass::FieldChanges changes = BridgeClass::FieldChanges::Anytime) {
    table_.field(
        std::move(name),
        [member](BridgeObject& self) { return toScriptResult(cast(self).*member); },
        [member](BridgeObject& self, const Argument& value) {
          cast(self).*member = FromArgument<V>::get(value);
        },
        changes);
    return *this;
  }

  // A field that script only reads, through a getter.
  template <typename R>
  ExposureOf& field(std::string name, R (T::*getter)() const,
                    BridgeClass::FieldChanges changes = BridgeClass::FieldChanges::Anytime) {
    table_.field(
        std::move(name),
        [getter](BridgeObject& self) { return toScriptResult((cast(self).*getter)()); }, {},
        changes);
    return *this;
  }

  // Hands over the finished table; the builder is empty afterwards.
  operator BridgeClass() { return std::move(table_); }

 private:
  static T& cast(BridgeObject& self) { return static_cast<T&>(self); }

  static void checkArity(const std::string& selector, size_t parameters) {
    size_t colons = 0;
    for (char c : selector) colons += c == ':';
    if (colons != parameters)
      throw std::logic_error(selector + " names " + std::to_string(colons) +
                             " arguments, the method takes " + std::to_string(parameters));
  }

  template <typename Method, size_t... I>
  static BridgeClass::Invoke invoker(Method method, std::index_sequence<I...>) {
    return [method](BridgeObject& self, Arguments arguments) -> ScriptResult {
      using R = decltype((cast(self).*method)(fromArgument<ParamOf<Method, I>>(arguments, I)...));
      if constexpr (std::is_void_v<R>) {
        (cast(self).*method)(fromArgument<ParamOf<Method, I>>(arguments, I)...);
        return ScriptResult();
      } else {
        return toScriptResult(
            (cast(self).*method)(fromArgument<ParamOf<Method, I>>(arguments, I)...));
      }
    };
  }

  template <typename Method, size_t I>
  struct Param;
  template <typename R, typename... P, size_t I>
  struct Param<R (T::*)(P...), I> {
    using type = std::tuple_element_t<I, std::tuple<P...>>;
  };
  template <typename R, typename... P, size_t I>
  struct Param<R (T::*)(P...) const, I> {
    using type = std::tuple_element_t<I, std::tuple<P...>>;
  };
  template <typename Method, size_t I>
  using ParamOf = typename Param<Method, I>::type;

  BridgeClass table_;
};

}  // namespace tavrin::bridge

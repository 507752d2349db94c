#include "bridge/bridge_class.h"

#include <atomic>
#include <stdexcept>

#include "bridge/script_name.h"

namespace tavrin::bridge {

namespace {
std::atomic<std::uint32_t> nextClassId{1};

bool isConstruction(std::string_view selector) {
  return selector == "init" || selector == "initWithWebView:" || selector == "dealloc";
}
}  // namespace

BridgeClass::BridgeClass(std::string className) : name_(std::move(className)), id_(nextClassId++) {}

BridgeClass& BridgeClass::operation(std::string selector, Invoke invoke,
                                    std::optional<std::string> scriptName) {
  if (bySelector(selector)) throw std::logic_error(name_ + " lists " + selector + " twice");
  if (isConstruction(selector))
    throw std::logic_error(name_ + ": " + selector + " is never callable");
  Operation operation;
  operation.scriptName = scriptName ? *scriptName : defaultScriptName(selector);
  operation.selector = std::move(selector);
  operation.tableName = std::move(scriptName);
  operation.invoke = std::move(invoke);
  if (!byScriptName_.emplace(operation.scriptName, operations_.size()).second)
    throw std::logic_error(name_ + ": two operations are named " + operation.scriptName);
  operations_.push_back(std::move(operation));
  return *this;
}

BridgeClass& BridgeClass::hidden(std::string selector) {
  if (bySelector(selector)) throw std::logic_error(name_ + " lists " + selector + " twice");
  Operation operation;
  operation.selector = std::move(selector);
  operation.hidden = true;
  operations_.push_back(std::move(operation));
  return *this;
}

BridgeClass& BridgeClass::field(std::string name, Get get, Set set, FieldChanges changes) {
  if (visibleField(name)) throw std::logic_error(name_ + " lists the field " + name + " twice");
  fields_.push_back(Field{std::move(name), std::move(get), std::move(set), changes});
  return *this;
}

const BridgeClass::Operation* BridgeClass::callable(std::string_view scriptName) const {
  auto found = byScriptName_.find(std::string(scriptName));
  return found == byScriptName_.end() ? nullptr : &operations_[found->second];
}

const BridgeClass::Field* BridgeClass::visibleField(std::string_view name) const {
  for (const Field& field : fields_)
    if (field.name == name) return &field;
  return nullptr;
}

const BridgeClass::Operation* BridgeClass::bySelector(std::string_view selector) const {
  for (const Operation& operation : operations_)
    if (operation.selector == selector) return &operation;
  return nullptr;
}

bool BridgeClass::isSelectorExcludedFromWebScript(std::string_view selector) const {
  if (isConstruction(selector)) return true;
  const Operation* operation = bySelector(selector);
  return !operation || operation->hidden;
}

bool BridgeClass::isKeyExcludedFromWebScript(std::string_view key) const {
  return !visibleField(key);
}

std::optional<std::string> BridgeClass::webScriptNameForSelector(std::string_view selector) const {
  const Operation* operation = bySelector(selector);
  if (!operation) return std::nullopt;
  return operation->tableName;
}

}  // namespace tavrin::bridge

#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "bridge/argument.h"
#include "bridge/script_result.h"

namespace tavrin::bridge {

class BridgeObject;
using Arguments = std::span<const Argument>;

// The exposure of one bridge class, kept as one table: every operation the page may call
// (its selector, its script name from the class's name table or by the default rule), the
// operations that are declared but hidden, and the fields that script sees as properties.
// Everything the table does not list is hidden. Built once per class; see ExposureOf for the
// typed way to fill it.
class BridgeClass {
 public:
  using Invoke = std::function<ScriptResult(BridgeObject& self, Arguments arguments)>;
  using Get = std::function<ScriptResult(BridgeObject& self)>;
  using Set = std::function<void(BridgeObject& self, const Argument& value)>;

  // How often a field's value changes: at any time (script reads it afresh on every access),
  // or only while the bridge is installed into a frame (script may keep what it read then).
  enum class FieldChanges { Anytime, OnlyAtInstallation };

  struct Operation {
    std::string selector;
    // The class's own name table entry, when it has one.
    std::optional<std::string> tableName;
    // tableName, else the default script name; empty for a hidden operation.
    std::string scriptName;
    bool hidden = false;
    Invoke invoke;
  };

  struct Field {
    std::string name;
    Get get;
    Set set;  // empty: script cannot assign the property
    FieldChanges changes = FieldChanges::Anytime;
  };

  explicit BridgeClass(std::string className);

  // An operation callable from script. `scriptName` is the class's name-table entry; without
  // one the default script name applies. A selector listed twice is a programming error.
  BridgeClass& operation(std::string selector, Invoke invoke,
                         std::optional<std::string> scriptName = {});
  // An operation of the class that script must not reach.
  BridgeClass& hidden(std::string selector);
  BridgeClass& field(std::string name, Get get, Set set = {},
                     FieldChanges changes = FieldChanges::Anytime);

  const std::string& name() const { return name_; }
  // A number unique to this table in this process.
  std::uint32_t id() const { return id_; }
  const std::vector<Operation>& operations() const { return operations_; }
  const std::vector<Field>& fields() const { return fields_; }

  // The callable operation with this script name, or none.
  const Operation* callable(std::string_view scriptName) const;
  // The visible field with this name, or none.
  const Field* visibleField(std::string_view name) const;

  // The scripting bridge's three questions. Construction and teardown (init, initWithWebView:,
  // dealloc) are always excluded.
  bool isSelectorExcludedFromWebScript(std::string_view selector) const;
  bool isKeyExcludedFromWebScript(std::string_view key) const;
  // The name-table entry, or none when the operation keeps its default script name.
  std::optional<std::string> webScriptNameForSelector(std::string_view selector) const;

 private:
  const Operation* bySelector(std::string_view selector) const;

  std::string name_;
  std::uint32_t id_;
  std::vector<Operation> operations_;
  std::vector<Field> fields_;
  std::unordered_map<std::string, size_t> byScriptName_;
};

}  // namespace tavrin::bridge

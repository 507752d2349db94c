#pragma once
#include <memory>
#include <string>
#include <vector>

namespace tavrin::bridge {

class BridgeObject;

// What an operation returns to the calling script: text becomes a string, a number a number, a
// truth value the number 0 or 1, a list an array, a bridge object an opaque object that can be
// passed back, and an empty result the undefined value.
class ScriptResult {
 public:
  enum class Kind { Undefined, Text, Number, List, Object };

  ScriptResult() = default;
  static ScriptResult text(std::string text);
  static ScriptResult number(double number);
  static ScriptResult truth(bool value) { return number(value ? 1 : 0); }
  static ScriptResult list(std::vector<ScriptResult> items);
  // A null object gives the undefined value.
  static ScriptResult object(std::shared_ptr<BridgeObject> object);

  Kind kind() const { return kind_; }
  bool isUndefined() const { return kind_ == Kind::Undefined; }
  const std::string& text() const { return text_; }
  double number() const { return number_; }
  const std::vector<ScriptResult>& items() const { return items_; }
  const std::shared_ptr<BridgeObject>& object() const { return object_; }

 private:
  Kind kind_ = Kind::Undefined;
  std::string text_;
  double number_ = 0;
  std::vector<ScriptResult> items_;
  std::shared_ptr<BridgeObject> object_;
};

}  // namespace tavrin::bridge

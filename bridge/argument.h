#pragma once
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace tavrin::bridge {

class BridgeObject;
struct ArgumentOrigin;

// One value passed by the page to an operation: a script string arrives as text, a number or
// boolean as a number, null as none, and anything else (an object, an array, undefined) as an
// opaque script value; an opaque value that is one of the bridge's own objects carries it.
// A text argument views the received message and lives only as long as the call; copy it to
// keep it.
class Argument {
 public:
  enum class Kind { None, Text, Number, Opaque };

  Argument() = default;
  static Argument none() { return Argument(); }
  static Argument text(std::string_view text, const ArgumentOrigin* origin = nullptr);
  static Argument number(double number);
  static Argument opaque(std::shared_ptr<BridgeObject> object = nullptr);

  Kind kind() const { return kind_; }
  bool isNone() const { return kind_ == Kind::None; }
  bool isText() const { return kind_ == Kind::Text; }
  bool isNumber() const { return kind_ == Kind::Number; }
  bool isOpaque() const { return kind_ == Kind::Opaque; }

  std::optional<std::string_view> text() const;
  std::optional<double> number() const;
  // The bridge object behind an opaque value, or null.
  const std::shared_ptr<BridgeObject>& object() const { return object_; }

  // The script's own number conversion: none is 0, text is read as a number (NaN when it is
  // none), an opaque value is NaN.
  double toNumber() const;
  // Where a text argument came from, when its page's web process can keep it for a later
  // callback (see KeptTexts); null otherwise. Valid while the call lasts.
  const ArgumentOrigin* origin() const { return origin_; }

  // A short description for log lines.
  std::string describe() const;

 private:
  Kind kind_ = Kind::None;
  std::string_view text_;
  double number_ = 0;
  std::shared_ptr<BridgeObject> object_;
  const ArgumentOrigin* origin_ = nullptr;
};

}  // namespace tavrin::bridge

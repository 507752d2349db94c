#pragma once
#include <stdexcept>
#include <string>

namespace tavrin::bridge {

// Raised by an operation that catches nothing: the calling script gets an exception with this
// text. Any other exception escaping an operation reaches the script the same way.
class ScriptError : public std::runtime_error {
 public:
  explicit ScriptError(const std::string& message)
      : std::runtime_error(message), message_(message) {}
  explicit ScriptError(const char* message) : ScriptError(std::string(message)) {}
  // The whole text; what() ends at a NUL.
  const std::string& message() const { return message_; }

 private:
  std::string message_;
};

}  // namespace tavrin::bridge

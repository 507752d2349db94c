#pragma once
#include <stdexcept>

namespace tavrin::bridge {

// Raised by an operation that catches nothing: the calling script gets an exception with this
// text. Any other exception escaping an operation reaches the script the same way.
class ScriptError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace tavrin::bridge

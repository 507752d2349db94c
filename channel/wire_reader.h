#pragma once
#include <cstdint>
#include <optional>
#include <string_view>

#include "channel/bridge_protocol.h"

namespace tavrin::bridge {

// Reads the fields of one frame's body. A read past the end yields zeros and marks the reader
// failed; check ok() once at the end.
class WireReader {
 public:
  explicit WireReader(std::string_view body) : body_(body) {}

  // The length of the complete frame at the start of `bytes` (header included), 0 while it
  // is not complete, or none when the frame is too long.
  static std::optional<size_t> completeFrame(std::string_view bytes);

  std::uint8_t u8();
  std::uint32_t u32();
  std::uint64_t u64();
  double f64();
  // A view into the frame.
  std::string_view text();
  protocol::Tag tag() { return static_cast<protocol::Tag>(u8()); }

  bool ok() const { return ok_; }
  bool atEnd() const { return position_ == body_.size(); }
  // What follows the position, read by nothing yet.
  std::string_view rest() const {
    return body_.substr(position_ < body_.size() ? position_ : body_.size());
  }
  void fail() { ok_ = false; }

 private:
  bool take(size_t size);

  std::string_view body_;
  size_t position_ = 0;
  bool ok_ = true;
};

}  // namespace tavrin::bridge

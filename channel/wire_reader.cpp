/*
 * Finds where a frame ends in a run of bytes and decodes the little-endian fields of its body.
 * Every field read passes through take(), which checks the bytes left before anything is touched.
 * Once it fails, ok_ stays false and later reads no longer move the position.
 */
#include "channel/wire_reader.h"

#include <cstring>

namespace tavrin::bridge {

std::optional<size_t> WireReader::completeFrame(std::string_view bytes) {
  if (bytes.size() < 4) return 0;
  std::uint32_t length = 0;
  for (int i = 0; i < 4; ++i)
    length |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])) << (8 * i);
  // The length excludes its own four bytes, so a length of 5 is complete at 9 bytes. Zero is
  // refused like an excessive length.
  if (length == 0 || length > protocol::kMaxFrame) return std::nullopt;
  if (bytes.size() < 4 + static_cast<size_t>(length)) return 0;
  return 4 + static_cast<size_t>(length);
}

bool WireReader::take(size_t size) {
  // position_ never exceeds the body's size, so the subtraction cannot wrap.
  if (!ok_ || body_.size() - position_ < size) {
    ok_ = false;
    return false;
  }
  return true;
}

std::uint8_t WireReader::u8() {
  if (!take(1)) return 0;
  return static_cast<std::uint8_t>(body_[position_++]);
}

std::uint32_t WireReader::u32() {
  if (!take(4)) return 0;
  std::uint32_t value = 0;
  for (int i = 0; i < 4; ++i)
    value |= static_cast<std::uint32_t>(static_cast<unsigned char>(body_[position_ + i]))
             << (8 * i);
  position_ += 4;
  return value;
}

std::uint64_t WireReader::u64() {
  if (!take(8)) return 0;
  std::uint64_t value = 0;
  for (int i = 0; i < 8; ++i)
    value |= static_cast<std::uint64_t>(static_cast<unsigned char>(body_[position_ + i]))
             << (8 * i);
  position_ += 8;
  return value;
}

double WireReader::f64() {
  std::uint64_t bits = u64();
  double value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

std::string_view WireReader::text() {
  std::uint32_t size = u32();
  if (!take(size)) return {};
  std::string_view value = body_.substr(position_, size);
  position_ += size;
  return value;
}

}  // namespace tavrin::bridge

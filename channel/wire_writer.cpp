/*
 * Appends little-endian fields to one buffer and frames them. begin() leaves a zero length and
 * remembers its offset, the fields follow, and end() patches in the real length. Only one offset
 * is remembered, so a frame must be ended before the next begins.
 */
#include "channel/wire_writer.h"

#include <cstring>

#include "channel/parallel_copy.h"

namespace tavrin::bridge {

void WireWriter::begin(protocol::Kind kind) {
  frameStart_ = buffer_.size();
  u32(0);
  u8(static_cast<std::uint8_t>(kind));
}

void WireWriter::end() {
  // The length counts the kind byte but not its own four bytes: a frame holding one u32 gets 5.
  patchU32(frameStart_, static_cast<std::uint32_t>(buffer_.size() - frameStart_ - 4));
}

void WireWriter::u32(std::uint32_t value) {
  char bytes[4];
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<char>(value >> (8 * i));
  buffer_.append(bytes, 4);
}

void WireWriter::u64(std::uint64_t value) {
  char bytes[8];
  for (int i = 0; i < 8; ++i) bytes[i] = static_cast<char>(value >> (8 * i));
  buffer_.append(bytes, 8);
}

void WireWriter::f64(double value) {
  std::uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  u64(bits);
}

void WireWriter::text(std::string_view value) {
  u32(static_cast<std::uint32_t>(value.size()));
  if (value.empty()) return;
  // The pointer is taken from the offset only after the resize, which can move the bytes.
  size_t start = reserveTail(value.size());
  copyInParallel(at(start), value.data(), value.size());
}

size_t WireWriter::reserveTail(size_t size) {
  size_t start = buffer_.size();
  buffer_.resize(start + size);
  return start;
}

void WireWriter::patchU32(size_t offset, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) buffer_.data()[offset + i] = static_cast<char>(value >> (8 * i));
}

}  // namespace tavrin::bridge

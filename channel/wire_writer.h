#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "channel/bridge_protocol.h"
#include "channel/byte_buffer.h"

namespace tavrin::bridge {

// Builds frames of the bridge protocol into one buffer; several frames may follow each other.
class WireWriter {
 public:
  void begin(protocol::Kind kind);
  // Fills in the length of the frame begun last.
  void end();

  void u8(std::uint8_t value) { buffer_.push_back(static_cast<char>(value)); }
  void u32(std::uint32_t value);
  void u64(std::uint64_t value);
  void f64(double value);
  void text(std::string_view value);
  void tag(protocol::Tag value) { u8(static_cast<std::uint8_t>(value)); }
  // Fields encoded elsewhere, as they stand.
  void raw(std::string_view bytes) { buffer_.append(bytes.data(), bytes.size()); }

  // Room for `size` bytes at the end, for writers that fill the bytes themselves; answers
  // where they start. shrink() gives back what was not used.
  size_t reserveTail(size_t size);
  char* at(size_t offset) { return buffer_.data() + offset; }
  void shrink(size_t size) { buffer_.resize(size); }
  // Overwrites a u32 written earlier.
  void patchU32(size_t offset, std::uint32_t value);

  size_t size() const { return buffer_.size(); }
  std::string_view bytes() const { return buffer_.view(); }
  void clear() { buffer_.clear(); }
  // Writes into `storage` from now on (see ByteBuffer::useStorage).
  void useStorage(std::shared_ptr<GrowingStorage> storage) {
    buffer_.useStorage(std::move(storage));
  }
  // Clears. The room of large frames is kept while they follow each other and given back
  // after a small one.
  void reset() {
    if (buffer_.capacity() > kKept && buffer_.size() < kKept) buffer_.release();
    buffer_.clear();
  }

 private:
  static constexpr size_t kKept = 1 << 20;

  ByteBuffer buffer_;
  size_t frameStart_ = 0;
};

}  // namespace tavrin::bridge

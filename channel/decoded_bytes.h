#pragma once
// Bytes a web process decoded for the application to write, handed over as a sealed memfd: once
// sealed neither end can change, shrink or grow it, so the application's mapping of it cannot
// fault and what it checked stays what it writes. Uses nothing but POSIX and Linux calls, so
// the extension compiles it in.
#include <cstddef>
#include <memory>
#include <string_view>

#include "platform/file_descriptor.h"

namespace tavrin::bridge {

class DecodedBytes {
 public:
  // The web process's end: an empty region to append to; null (errno set) when the system
  // cannot make one.
  static std::unique_ptr<DecodedBytes> create();
  // Appends `bytes`; false when the system refuses.
  bool append(std::string_view bytes);
  // Seals what was appended; call before handing the region over.
  bool seal();
  std::size_t size() const { return size_; }
  int fd() const { return memory_.get(); }

  // The application's end: maps a region read only. Null unless it is a sealed memfd of
  // exactly `size` bytes, `size` > 0.
  static std::unique_ptr<const DecodedBytes> adopt(platform::FileDescriptor memory,
                                                   std::size_t size);
  // The adopted bytes.
  std::string_view bytes() const { return {static_cast<const char*>(base_), size_}; }

  ~DecodedBytes();
  DecodedBytes(const DecodedBytes&) = delete;
  DecodedBytes& operator=(const DecodedBytes&) = delete;

 private:
  DecodedBytes(platform::FileDescriptor memory, void* base, std::size_t size)
      : memory_(std::move(memory)), base_(base), size_(size) {}

  platform::FileDescriptor memory_;
  void* base_;
  std::size_t size_;
};

}  // namespace tavrin::bridge

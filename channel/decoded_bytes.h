#pragma once
// Bytes a web process decoded for the application to write, handed over as a memfd sealed
// against shrinking: what the application reads of it stays there, and reading it can never
// fault. The web process keeps its region from call to call, so the memory is in place the
// next time; the application reads the first `size` bytes of it within the call. Uses nothing
// but POSIX and Linux calls, so the extension compiles it in.
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/file_descriptor.h"

namespace tavrin::bridge {

class DecodedBytes {
 public:
  // The web process's end: an empty region; null (errno set) when the system cannot make one.
  static std::unique_ptr<DecodedBytes> create();
  // Writes `bytes` at `offset`, the region growing as needed; false when the system refuses.
  bool write(std::size_t offset, std::string_view bytes);

  // The application's end: the first `size` bytes of a region the web process made. Null
  // unless it is a memfd sealed against shrinking that holds `size` bytes, `size` > 0.
  static std::unique_ptr<const DecodedBytes> adopt(platform::FileDescriptor memory,
                                                   std::size_t size);
  // A copy of the bytes; none when the region cannot be read.
  std::optional<std::string> read() const;

  std::size_t size() const { return size_; }
  int fd() const { return memory_.get(); }

 private:
  DecodedBytes(platform::FileDescriptor memory, std::size_t size)
      : memory_(std::move(memory)), size_(size) {}

  platform::FileDescriptor memory_;
  std::size_t size_;
};

}  // namespace tavrin::bridge

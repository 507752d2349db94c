#pragma once
// A memfd for the answers larger than the answer slot of the shared region, so a large answer
// is written once, where the web process reads it, instead of crossing the socket. The
// application makes it with the region, seals it against shrinking and hands the web process
// a read-only descriptor of it, so the web process can neither change it nor make the
// application fault on it. Each end maps the largest frame the protocol allows once; the
// application writes its answers straight into it (a GrowingStorage), grows the file as they
// need and punches its pages out when the writer gives its room back. Uses nothing but POSIX
// and Linux calls, so the extension compiles it in.
#include <memory>
#include <string_view>

#include "channel/byte_buffer.h"
#include "platform/file_descriptor.h"

namespace tavrin::bridge {

class LargeAnswer : public GrowingStorage {
 public:
  // What each end maps: the largest frame with its length field.
  static const size_t kMapped;

  // The application's end, writable; null (errno set) when the system cannot make one.
  static std::shared_ptr<LargeAnswer> create();
  // The web process's end, read only; null unless the file is sealed against shrinking.
  static std::unique_ptr<const LargeAnswer> adopt(platform::FileDescriptor memory);
  ~LargeAnswer() override;
  LargeAnswer(const LargeAnswer&) = delete;
  LargeAnswer& operator=(const LargeAnswer&) = delete;

  // Application: the read-only descriptor to hand over.
  int peerFd() const { return peer_.get(); }
  // Application: puts `frames` at the start, where they are already when they were written
  // into this storage; false when the file cannot hold them.
  bool write(std::string_view frames);
  // Web process: the first `length` bytes; empty when the file is shorter than that.
  std::string_view read(size_t length) const;

  char* base() override { return base_; }
  bool grow(size_t size) override;
  void release() override;

 private:
  LargeAnswer(platform::FileDescriptor memory, char* base)
      : memory_(std::move(memory)), base_(base) {}
  // The file's size now; the peer may have grown it.
  size_t fileSize() const;

  platform::FileDescriptor memory_;
  platform::FileDescriptor peer_;
  char* base_;
  bool holdsPages_ = false;
};

}  // namespace tavrin::bridge

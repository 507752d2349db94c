#pragma once
// A memfd for the answers larger than the answer slot of the shared region, so a large answer
// is written once and read where it lies instead of crossing the socket. The application makes
// it with the region, seals it against shrinking (so the web process can never make the
// application fault on it) and hands it over with the region. Each end maps the largest frame
// the protocol allows once; the application grows the file as answers need and punches out
// its pages once a small answer follows a large one. Uses nothing but POSIX and Linux calls, so
// the extension compiles it in.
#include <memory>
#include <string_view>

#include "platform/file_descriptor.h"

namespace tavrin::bridge {

class LargeAnswer {
 public:
  // What each end maps: the largest frame with its length field.
  static const size_t kMapped;

  // The application's end, writable; null (errno set) when the system cannot make one.
  static std::unique_ptr<LargeAnswer> create();
  // The web process's end, read only; null unless the file is sealed against shrinking.
  static std::unique_ptr<const LargeAnswer> adopt(platform::FileDescriptor memory);
  ~LargeAnswer();
  LargeAnswer(const LargeAnswer&) = delete;
  LargeAnswer& operator=(const LargeAnswer&) = delete;

  int fd() const { return memory_.get(); }
  // Application: grows the file to hold `frames` and copies them to its start; false when the
  // file cannot grow.
  bool write(std::string_view frames);
  // Application: gives the pages back, keeping the size, when a large answer was written.
  void release();
  // Web process: the first `length` bytes; empty when the file is shorter than that.
  std::string_view read(size_t length) const;

 private:
  LargeAnswer(platform::FileDescriptor memory, char* base)
      : memory_(std::move(memory)), base_(base) {}
  // The file's size now; the peer may have grown it.
  size_t fileSize() const;

  platform::FileDescriptor memory_;
  char* base_;
  bool holdsPages_ = false;
};

}  // namespace tavrin::bridge

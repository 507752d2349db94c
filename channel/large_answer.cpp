/*
 * Keeps one sealed memfd mapped in two processes, writable where create() made it and read only
 * where adopt() took it. The writer grows the file before bytes land in the mapping and punches
 * the pages out on release(). The reader compares the file's length before it hands out a view,
 * which stays readable because the file cannot shrink.
 */
#include "channel/large_answer.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "channel/bridge_protocol.h"

namespace tavrin::bridge {

namespace {
constexpr int kSeals = F_SEAL_SHRINK | F_SEAL_SEAL;

// The mapping may reach past the end of the file, but touching a page there raises SIGBUS: grow()
// has to come before a write, and the fileSize() check before a read.
char* mapReserved(int fd, int protection) {
  void* base = ::mmap(nullptr, LargeAnswer::kMapped, protection, MAP_SHARED, fd, 0);
  return base == MAP_FAILED ? nullptr : static_cast<char*>(base);
}

// A second open of the same file that can only read it.
platform::FileDescriptor readOnlyOpen(int fd) {
  // Opening through /proc gives a new file description with its own access mode; a dup() would
  // share the writable one.
  char path[64];
  std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
  return platform::FileDescriptor(::open(path, O_RDONLY | O_CLOEXEC));
}
}  // namespace

const size_t LargeAnswer::kMapped = 4 + size_t{protocol::kMaxFrame};

std::shared_ptr<LargeAnswer> LargeAnswer::create() {
  platform::FileDescriptor memory(
      ::memfd_create("tavrin-large-answer", MFD_CLOEXEC | MFD_ALLOW_SEALING));
  if (!memory.valid() || ::fcntl(memory.get(), F_ADD_SEALS, kSeals) != 0) return nullptr;
  platform::FileDescriptor peer = readOnlyOpen(memory.get());
  if (!peer.valid()) return nullptr;
  char* base = mapReserved(memory.get(), PROT_READ | PROT_WRITE);
  if (!base) return nullptr;
  std::shared_ptr<LargeAnswer> made(new LargeAnswer(std::move(memory), base));
  made->peer_ = std::move(peer);
  return made;
}

std::unique_ptr<const LargeAnswer> LargeAnswer::adopt(platform::FileDescriptor memory) {
  if (!memory.valid()) return nullptr;
  int seals = ::fcntl(memory.get(), F_GET_SEALS);
  if (seals < 0 || (seals & F_SEAL_SHRINK) == 0) return nullptr;
  char* base = mapReserved(memory.get(), PROT_READ);
  if (!base) return nullptr;
  return std::unique_ptr<const LargeAnswer>(new LargeAnswer(std::move(memory), base));
}

LargeAnswer::~LargeAnswer() { ::munmap(base_, kMapped); }

size_t LargeAnswer::fileSize() const {
  struct stat info {};
  if (::fstat(memory_.get(), &info) != 0 || info.st_size < 0) return 0;
  return static_cast<size_t>(info.st_size);
}

bool LargeAnswer::grow(size_t size) {
  if (size > kMapped) return false;
  // Growing only: the seal refuses to shrink, also what the peer may have grown.
  if (fileSize() < size && ::ftruncate(memory_.get(), static_cast<off_t>(size)) != 0) return false;
  // Set even when the file was long enough already, since the caller may now fill pages that
  // release() has to free.
  holdsPages_ = true;
  return true;
}

bool LargeAnswer::write(std::string_view frames) {
  if (frames.data() == base_) return frames.size() <= fileSize();
  if (!grow(frames.size())) return false;
  std::memcpy(base_, frames.data(), frames.size());
  return true;
}

void LargeAnswer::release() {
  if (!holdsPages_) return;
  holdsPages_ = false;
  size_t size = fileSize();
  // The hole frees the pages and keeps the length; the range then reads as zeros, so earlier views
  // of it lose their bytes.
  if (size > 0)
    ::fallocate(memory_.get(), FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, 0,
                static_cast<off_t>(size));
}

std::string_view LargeAnswer::read(size_t length) const {
  if (length > kMapped || fileSize() < length) return {};
  return {base_, length};
}

}  // namespace tavrin::bridge

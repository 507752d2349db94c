#include "channel/decoded_bytes.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace tavrin::bridge {

namespace {
constexpr int kSeals = F_SEAL_SEAL | F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE;
}  // namespace

std::unique_ptr<DecodedBytes> DecodedBytes::create() {
  platform::FileDescriptor memory(
      ::memfd_create("tavrin-decoded", MFD_CLOEXEC | MFD_ALLOW_SEALING));
  if (!memory.valid()) return nullptr;
  return std::unique_ptr<DecodedBytes>(new DecodedBytes(std::move(memory), nullptr, 0));
}

bool DecodedBytes::append(std::string_view bytes) {
  // Written, not mapped: the write seal needs a region without writable mappings.
  while (!bytes.empty()) {
    ssize_t written = ::write(memory_.get(), bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(written));
    size_ += static_cast<size_t>(written);
  }
  return true;
}

bool DecodedBytes::seal() { return ::fcntl(memory_.get(), F_ADD_SEALS, kSeals) == 0; }

std::unique_ptr<const DecodedBytes> DecodedBytes::adopt(platform::FileDescriptor memory,
                                                        std::size_t size) {
  struct stat info {};
  if (size == 0 || !memory.valid() || ::fstat(memory.get(), &info) != 0 || !S_ISREG(info.st_mode) ||
      static_cast<std::size_t>(info.st_size) != size)
    return nullptr;
  int seals = ::fcntl(memory.get(), F_GET_SEALS);
  if (seals < 0 || (seals & kSeals) != kSeals) return nullptr;
  void* base = ::mmap(nullptr, size, PROT_READ, MAP_SHARED | MAP_POPULATE, memory.get(), 0);
  if (base == MAP_FAILED) return nullptr;
  return std::unique_ptr<const DecodedBytes>(new DecodedBytes(std::move(memory), base, size));
}

DecodedBytes::~DecodedBytes() {
  if (base_) ::munmap(base_, size_);
}

}  // namespace tavrin::bridge

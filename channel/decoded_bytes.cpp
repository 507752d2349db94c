/*
 * Carries decoded bytes between two processes in a memfd: one end creates it and fills it with
 * pwrite, the other adopts the received descriptor and copies the bytes out with pread. Both work
 * by explicit offsets, so the file position their descriptors may share does not matter. A region
 * from create() keeps size 0 whatever is written to it; only adopt() sets a size for read().
 */
#include "channel/decoded_bytes.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace tavrin::bridge {

std::unique_ptr<DecodedBytes> DecodedBytes::create() {
  platform::FileDescriptor memory(
      ::memfd_create("tavrin-decoded", MFD_CLOEXEC | MFD_ALLOW_SEALING));
  // F_SEAL_SEAL bars further seals, so nobody can add one against growing or writing that would
  // make write() fail.
  if (!memory.valid() || ::fcntl(memory.get(), F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_SEAL) != 0)
    return nullptr;
  return std::unique_ptr<DecodedBytes>(new DecodedBytes(std::move(memory), 0));
}

bool DecodedBytes::write(std::size_t offset, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t written =
        ::pwrite(memory_.get(), bytes.data(), bytes.size(), static_cast<off_t>(offset));
    if (written < 0 && errno == EINTR) continue;
    // A return of 0 ends the loop too, which could not advance otherwise.
    if (written <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(written));
    offset += static_cast<std::size_t>(written);
  }
  return true;
}

std::unique_ptr<const DecodedBytes> DecodedBytes::adopt(platform::FileDescriptor memory,
                                                        std::size_t size) {
  struct stat info {};
  if (size == 0 || !memory.valid() || ::fstat(memory.get(), &info) != 0 || !S_ISREG(info.st_mode) ||
      static_cast<std::size_t>(info.st_size) < size)
    return nullptr;
  int seals = ::fcntl(memory.get(), F_GET_SEALS);
  if (seals < 0 || !(seals & F_SEAL_SHRINK)) return nullptr;
  return std::unique_ptr<const DecodedBytes>(new DecodedBytes(std::move(memory), size));
}

std::optional<std::string> DecodedBytes::read() const {
  std::string bytes(size_, '\0');
  for (std::size_t at = 0; at < size_;) {
    ssize_t got = ::pread(memory_.get(), bytes.data() + at, size_ - at, static_cast<off_t>(at));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return std::nullopt;
    at += static_cast<std::size_t>(got);
  }
  return bytes;
}

}  // namespace tavrin::bridge

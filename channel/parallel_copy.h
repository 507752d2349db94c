#pragma once
#include <cstddef>

namespace tavrin::bridge {

// Copies `size` bytes from `from` to `to`, which do not overlap. A long run is copied by
// several threads, the calling one among them, taking pieces as they come free, so a thread
// that starts late on a busy machine holds nothing up: one thread copies about 6 GB/s, where
// four share a 16 MiB answer in about a third of the time. Short runs, a single usable
// processor, or threads the system will not start leave the copy to the calling thread.
void copyInParallel(char* to, const char* from, size_t size);

}  // namespace tavrin::bridge

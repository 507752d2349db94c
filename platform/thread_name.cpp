/*
 * Keeps each thread's full name in thread-local storage and hands the system a shortened copy.
 */
#include "platform/thread_name.h"

#include <pthread.h>
#include <unistd.h>

namespace tavrin::platform {

namespace {
thread_local std::string givenName;

bool isProcessMainThread() { return ::gettid() == ::getpid(); }
}  // namespace

void setCurrentThreadName(const std::string& name) {
  givenName = name;
  // The system takes 16 bytes including the NUL and refuses a longer name instead of cutting it.
  if (!isProcessMainThread()) pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
}

std::string currentThreadName() {
  if (!givenName.empty()) return givenName;
  char name[16] = {};
  pthread_getname_np(pthread_self(), name, sizeof name);
  return name;
}

}  // namespace tavrin::platform

#pragma once
#include <avahi-client/client.h>
#include <avahi-client/publish.h>
#include <avahi-common/thread-watch.h>

#include <string>

namespace tavrin::server {

inline constexpr const char* kAvahiClientLibrary = "libavahi-client.so.3";

// Avahi's client library (and its common library, which it brings), opened with `dlopen` when
// a service is first published rather than loaded and relocated before every launch's main.
// The library stays mapped for the process's life, so its functions stay callable. When it
// cannot be opened, every function is null and `failure` says why.
struct AvahiLibrary {
  AvahiThreadedPoll* (*threadedPollNew)() = nullptr;
  const AvahiPoll* (*threadedPollGet)(AvahiThreadedPoll*) = nullptr;
  int (*threadedPollStart)(AvahiThreadedPoll*) = nullptr;
  int (*threadedPollStop)(AvahiThreadedPoll*) = nullptr;
  void (*threadedPollFree)(AvahiThreadedPoll*) = nullptr;
  AvahiClient* (*clientNew)(const AvahiPoll*, AvahiClientFlags, AvahiClientCallback, void*,
                            int*) = nullptr;
  void (*clientFree)(AvahiClient*) = nullptr;
  int (*clientErrno)(AvahiClient*) = nullptr;
  const char* (*clientHostNameFqdn)(AvahiClient*) = nullptr;
  AvahiEntryGroup* (*groupNew)(AvahiClient*, AvahiEntryGroupCallback, void*) = nullptr;
  int (*groupIsEmpty)(AvahiEntryGroup*) = nullptr;
  int (*groupAddService)(AvahiEntryGroup*, AvahiIfIndex, AvahiProtocol, AvahiPublishFlags,
                         const char*, const char*, const char*, const char*, uint16_t,
                         ...) = nullptr;
  int (*groupCommit)(AvahiEntryGroup*) = nullptr;
  int (*groupReset)(AvahiEntryGroup*) = nullptr;
  AvahiClient* (*groupClient)(AvahiEntryGroup*) = nullptr;
  char* (*alternativeServiceName)(const char*) = nullptr;
  void (*free)(void*) = nullptr;
  const char* (*strerror)(int) = nullptr;
  std::string failure;
};

// Opens the library of that file name; for tests, which name one that is missing.
AvahiLibrary loadAvahiLibrary(const char* fileName);

// The process's one copy of the client library, opened on first call. Any thread.
const AvahiLibrary& avahiLibrary();

}  // namespace tavrin::server

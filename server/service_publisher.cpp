/*
 * Registers a service with the Avahi daemon and keeps it registered through name collisions and
 * host name changes. The constructor fills in the request, makes the poll and the client, and
 * starts the poll last; from then on callbacks drive the work. A running client leads to publish,
 * which adds and commits the entry, and the group's callback then records success, renames or
 * fails. The getters read the outcome under a mutex shared with those callbacks.
 */
#include "server/service_publisher.h"

#include <avahi-common/error.h>
#include <ifaddrs.h>
#include <net/if.h>

#include <mutex>

#include "platform/log.h"
#include "server/avahi_library.h"

namespace tavrin::server {

namespace {
// Gives the index of the first interface flagged as loopback. If the list cannot be read or holds
// none, the answer is AVAHI_IF_UNSPEC, which names no particular interface.
AvahiIfIndex loopbackInterface() {
  ifaddrs* interfaces = nullptr;
  if (getifaddrs(&interfaces) != 0) return AVAHI_IF_UNSPEC;
  AvahiIfIndex found = AVAHI_IF_UNSPEC;
  for (ifaddrs* entry = interfaces; entry; entry = entry->ifa_next) {
    if (entry->ifa_flags & IFF_LOOPBACK) {
      found = static_cast<AvahiIfIndex>(if_nametoindex(entry->ifa_name));
      break;
    }
  }
  freeifaddrs(interfaces);
  return found;
}
}  // namespace

// Everything below runs on Avahi's poll thread once the poll has started, except the
// constructor's first client callback, which runs inside avahi_client_new.
struct ServicePublisher::Avahi {
  explicit Avahi(const AvahiLibrary& library) : api(library) {}
  const AvahiLibrary& api;
  std::string type;
  uint16_t port;
  HostNameHandler onHostName;
  AvahiThreadedPoll* poll = nullptr;
  AvahiClient* client = nullptr;
  AvahiEntryGroup* group = nullptr;

  // Guards the four fields below, which callbacks write and getters on other threads read. The
  // type, port and handler are set before the client exists, so callbacks read them without it.
  mutable std::mutex mutex;
  std::string name;
  std::string hostName;
  State state = State::Registering;
  std::string problem;

  // Replaces the reason along with the state, so a change without one, such as to Established,
  // clears an earlier problem.
  void setState(State next, std::string why = {}) {
    std::lock_guard lock(mutex);
    state = next;
    problem = std::move(why);
  }

  std::string currentName() const {
    std::lock_guard lock(mutex);
    return name;
  }

  void setHostName(const char* fqdn) {
    std::string next = fqdn ? fqdn : "";
    {
      std::lock_guard lock(mutex);
      hostName = next;
    }
    // Called after the lock is released, since the handler may ask for hostName(), which takes the
    // same non-recursive mutex.
    if (onHostName) onHostName(next);
  }

  // Each call moves on from the current name, as from "Foo" to "Foo #2" and then "Foo #3". Avahi
  // allocates the string, so Avahi's own free releases it.
  void renameAfterCollision() {
    std::lock_guard lock(mutex);
    char* alternative = api.alternativeServiceName(name.c_str());
    name = alternative;
    api.free(alternative);
  }

  void fail(const char* what, int error) {
    std::string why = std::string(what) + ": " + api.strerror(error);
    log::leveled().warn("Service publishing failed: {}", why);
    setState(State::Failed, why);
  }

  // Takes the client as a parameter because the first callback can run before the constructor has
  // stored the pointer in client.
  void publish(AvahiClient* owner) {
    if (!group) group = api.groupNew(owner, &Avahi::onGroupChange, this);
    if (!group) return fail("cannot make an entry group", api.clientErrno(owner));
    // A filled group already holds the service; a reset empties it and so lets the service be
    // added again.
    if (!api.groupIsEmpty(group)) return;
    for (;;) {
      int result =
          api.groupAddService(group, loopbackInterface(), AVAHI_PROTO_INET, AvahiPublishFlags(0),
                              currentName().c_str(), type.c_str(), nullptr, nullptr, port, nullptr);
      // A clash known at once shows up here; one found later arrives as
      // AVAHI_ENTRY_GROUP_COLLISION. Nothing was added, so the loop tries the next name without a
      // reset.
      if (result == AVAHI_ERR_COLLISION) {
        renameAfterCollision();
        continue;
      }
      if (result < 0) return fail("cannot add the service", result);
      break;
    }
    if (int result = api.groupCommit(group); result < 0) fail("cannot commit the service", result);
  }

  static void onGroupChange(AvahiEntryGroup* changed, AvahiEntryGroupState groupState, void* data) {
    auto* self = static_cast<Avahi*>(data);
    switch (groupState) {
      case AVAHI_ENTRY_GROUP_ESTABLISHED:
        self->setState(State::Established);
        log::leveled().info("Published {} service \"{}\"", self->type, self->currentName());
        break;
      case AVAHI_ENTRY_GROUP_COLLISION:
        self->renameAfterCollision();
        // The reset has to come first, since publish returns early for a group that is not empty.
        self->api.groupReset(changed);
        self->publish(self->api.groupClient(changed));
        break;
      case AVAHI_ENTRY_GROUP_FAILURE:
        self->fail("the entry group failed", self->api.clientErrno(self->api.groupClient(changed)));
        break;
      default:
        break;
    }
  }

  static void onClientChange(AvahiClient* owner, AvahiClientState clientState, void* data) {
    auto* self = static_cast<Avahi*>(data);
    switch (clientState) {
      case AVAHI_CLIENT_S_RUNNING:
        self->setHostName(self->api.clientHostNameFqdn(owner));
        self->publish(owner);
        break;
      case AVAHI_CLIENT_S_COLLISION:
      case AVAHI_CLIENT_S_REGISTERING:
        // The host name is changing; the service is added again once the daemon runs.
        self->setHostName(nullptr);
        if (self->group) self->api.groupReset(self->group);
        self->setState(State::Registering);
        break;
      case AVAHI_CLIENT_FAILURE:
        self->fail("the Avahi client failed", self->api.clientErrno(owner));
        break;
      default:
        break;
    }
  }
};

ServicePublisher::ServicePublisher(std::string type, std::string name, uint16_t port,
                                   HostNameHandler onHostName)
    : ServicePublisher(avahiLibrary(), std::move(type), std::move(name), port,
                       std::move(onHostName)) {}

ServicePublisher::ServicePublisher(const AvahiLibrary& library, std::string type, std::string name,
                                   uint16_t port, HostNameHandler onHostName)
    : avahi_(std::make_unique<Avahi>(library)) {
  avahi_->type = std::move(type);
  avahi_->name = std::move(name);
  avahi_->port = port;
  avahi_->onHostName = std::move(onHostName);
  if (!library.failure.empty()) {
    unavailable("cannot load Avahi's client library: " + library.failure);
    return;
  }
  avahi_->poll = library.threadedPollNew();
  if (!avahi_->poll) {
    unavailable("cannot make Avahi's poll thread");
    return;
  }
  int error = 0;
  // What the callback reads is set by now, as it can run inside this call. With no flags the call
  // fails when no daemon is running instead of waiting for one.
  avahi_->client = library.clientNew(library.threadedPollGet(avahi_->poll), AvahiClientFlags(0),
                                     &Avahi::onClientChange, avahi_.get(), &error);
  if (!avahi_->client) {
    unavailable(std::string("no Avahi daemon reachable: ") + library.strerror(error));
    return;
  }
  library.threadedPollStart(avahi_->poll);
}

void ServicePublisher::unavailable(std::string why) {
  avahi_->setState(State::Unavailable, std::move(why));
  log::leveled().warn("Service publishing is unavailable: {}", problem());
}

ServicePublisher::~ServicePublisher() {
  if (!avahi_->poll) return;
  const AvahiLibrary& api = avahi_->api;
  // Stopping the poll ends its thread, so no callback runs while the client is freed. The Avahi
  // object, the callbacks' user data, is destroyed only after this body.
  api.threadedPollStop(avahi_->poll);
  // Freeing the client frees its entry group too, and withdraws the service.
  if (avahi_->client) api.clientFree(avahi_->client);
  api.threadedPollFree(avahi_->poll);
}

ServicePublisher::State ServicePublisher::state() const {
  std::lock_guard lock(avahi_->mutex);
  return avahi_->state;
}

std::string ServicePublisher::publishedName() const { return avahi_->currentName(); }

std::string ServicePublisher::hostName() const {
  std::lock_guard lock(avahi_->mutex);
  return avahi_->hostName;
}

std::string ServicePublisher::problem() const {
  std::lock_guard lock(avahi_->mutex);
  return avahi_->problem;
}

}  // namespace tavrin::server

/*
 * Fills a table of function pointers from a shared library at run time. loadAvahiLibrary opens the
 * library and hands the table to Binder, which looks up one symbol per call and reports trouble
 * through the table's own failure text. The result is all or nothing: every pointer set and
 * failure empty, or every pointer null and failure giving the reason.
 */
#include "server/avahi_library.h"

#include <dlfcn.h>

namespace tavrin::server {

namespace {
class Binder {
 public:
  Binder(void* library, const char* fileName, std::string& failure)
      : library_(library), fileName_(fileName), failure_(failure) {}

  template <class Function>
  Binder& operator()(const char* name, Function& function) {
    // After the first missing symbol the rest of the chain does nothing, so the message keeps
    // naming that symbol.
    if (!failure_.empty()) return *this;
    function = reinterpret_cast<Function>(::dlsym(library_, name));
    if (!function) failure_ = std::string(fileName_) + " has no " + name;
    return *this;
  }

 private:
  void* library_;
  const char* fileName_;
  std::string& failure_;
};

// Pair each name with the member of the matching signature: the cast in Binder hides a mismatch
// from the compiler.
void bindAll(Binder& bind, AvahiLibrary& loaded) {
  bind("avahi_threaded_poll_new", loaded.threadedPollNew)("avahi_threaded_poll_get",
                                                          loaded.threadedPollGet);
  bind("avahi_threaded_poll_start", loaded.threadedPollStart)("avahi_threaded_poll_stop",
                                                              loaded.threadedPollStop);
  bind("avahi_threaded_poll_free", loaded.threadedPollFree)("avahi_client_new", loaded.clientNew);
  bind("avahi_client_free", loaded.clientFree)("avahi_client_errno", loaded.clientErrno);
  bind("avahi_client_get_host_name_fqdn", loaded.clientHostNameFqdn);
  bind("avahi_entry_group_new", loaded.groupNew)("avahi_entry_group_is_empty", loaded.groupIsEmpty);
  bind("avahi_entry_group_add_service", loaded.groupAddService)("avahi_entry_group_commit",
                                                                loaded.groupCommit);
  bind("avahi_entry_group_reset", loaded.groupReset)("avahi_entry_group_get_client",
                                                     loaded.groupClient);
  bind("avahi_alternative_service_name", loaded.alternativeServiceName)("avahi_free", loaded.free);
  bind("avahi_strerror", loaded.strerror);
}
}  // namespace

AvahiLibrary loadAvahiLibrary(const char* fileName) {
  AvahiLibrary loaded;
  // The common library comes with the client library; its functions are found through it.
  void* library = ::dlopen(fileName, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
  if (!library) {
    const char* reason = ::dlerror();
    loaded.failure = reason ? reason : "cannot load " + std::string(fileName);
    return loaded;
  }
  Binder bind(library, fileName, loaded.failure);
  bindAll(bind, loaded);
  if (loaded.failure.empty()) return loaded;
  ::dlclose(library);
  // The reset below drops the pointers bound before the missing symbol, and would clear the reason
  // too if it were not moved out first.
  std::string failure = std::move(loaded.failure);
  loaded = AvahiLibrary{};
  loaded.failure = std::move(failure);
  return loaded;
}

const AvahiLibrary& avahiLibrary() {
  // Initialised once even if several threads arrive together; a failed load is kept as well and
  // not retried.
  static const AvahiLibrary loaded = loadAvahiLibrary(kAvahiClientLibrary);
  return loaded;
}

}  // namespace tavrin::server

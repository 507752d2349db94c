/*
 * Opens a shared library, finds its two C functions and wraps them as methods that report success
 * as true; the object owns the library handle and closes it on destruction.
 */
#include "modules/growl_client.h"

#include <dlfcn.h>

namespace tavrin::modules {

std::shared_ptr<GrowlClient> GrowlClient::load(const std::filesystem::path& path,
                                               std::string& error) {
  // RTLD_NOW makes unresolved functions fail here instead of at a later call, and RTLD_LOCAL keeps
  // the library's symbols from resolving references in libraries loaded later.
  void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* why = ::dlerror();
    error = why ? why : "cannot be opened";
    return nullptr;
  }
  auto setDelegate = reinterpret_cast<SetDelegate>(::dlsym(handle, "tavrin_growl_set_delegate"));
  auto notify = reinterpret_cast<Notify>(::dlsym(handle, "tavrin_growl_notify"));
  if (!setDelegate || !notify) {
    error = "it lacks tavrin_growl_set_delegate or tavrin_growl_notify";
    ::dlclose(handle);
    return nullptr;
  }
  return std::shared_ptr<GrowlClient>(new GrowlClient(handle, setDelegate, notify));
}

GrowlClient::~GrowlClient() { ::dlclose(handle_); }

bool GrowlClient::setDelegate(const TavrinGrowlDelegate* delegate) {
  // Zero is the library's success code.
  return setDelegate_(delegate) == 0;
}

bool GrowlClient::notify(const TavrinGrowlNotification& notification) {
  return notify_(&notification) == 0;
}

}  // namespace tavrin::modules

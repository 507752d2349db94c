#pragma once
#include <filesystem>
#include <memory>
#include <string>

#include "include/tavrin/growl.h"

namespace tavrin::modules {

// A Growl client library loaded at run time (include/tavrin/growl.h); unloaded with the last
// user. Main thread.
class GrowlClient {
 public:
  // The library at `path`, or none with `error` saying why it did not load.
  static std::shared_ptr<GrowlClient> load(const std::filesystem::path& path, std::string& error);
  ~GrowlClient();
  GrowlClient(const GrowlClient&) = delete;
  GrowlClient& operator=(const GrowlClient&) = delete;

  bool setDelegate(const TavrinGrowlDelegate* delegate);
  bool notify(const TavrinGrowlNotification& notification);

 private:
  using SetDelegate = int (*)(const TavrinGrowlDelegate*);
  using Notify = int (*)(const TavrinGrowlNotification*);
  GrowlClient(void* handle, SetDelegate setDelegate, Notify notify)
      : handle_(handle), setDelegate_(setDelegate), notify_(notify) {}

  void* handle_;
  SetDelegate setDelegate_;
  Notify notify_;
};

}  // namespace tavrin::modules

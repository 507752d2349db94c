#pragma once
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/json.h"

namespace tavrin::platform {

// An in-process notification: a name and an object, which may be any JSON value.
struct Notification {
  std::string name;
  Json object;
};

// The in-process notification centre that the plug-in relays and the plug-ins share. Observers
// see a name from any sender and run on the posting thread. Thread-safe.
class NotificationCenter {
 public:
  using Observer = std::function<void(const Notification&)>;

  // An observer's registration; removing it (destroying this) stops later posts from calling
  // it. A post already under way on another thread may still call it once, so an observer
  // holds what it reaches weakly. Does not outlive its centre.
  class Observation {
   public:
    Observation() = default;
    Observation(Observation&& other) noexcept;
    Observation& operator=(Observation&& other) noexcept;
    ~Observation();

   private:
    friend class NotificationCenter;
    struct Entry;
    Observation(NotificationCenter* center, std::shared_ptr<Entry> entry);
    void remove();
    NotificationCenter* center_ = nullptr;
    std::shared_ptr<Entry> entry_;
  };

  NotificationCenter() = default;
  NotificationCenter(const NotificationCenter&) = delete;
  NotificationCenter& operator=(const NotificationCenter&) = delete;

  // The process's centre; it lives until the process ends.
  static NotificationCenter& defaultCenter();

  // Any thread.
  [[nodiscard]] Observation addObserver(std::string name, Observer observer);
  // Any thread. Calls every observer of the notification's name on this thread; an observer
  // that throws does not keep the others from being called.
  void post(const Notification& notification);

 private:
  std::mutex mutex_;
  std::vector<std::shared_ptr<Observation::Entry>> entries_;
};

}  // namespace tavrin::platform

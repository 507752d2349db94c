/*
 * Delivers named notifications to callbacks within the process. addObserver() puts a shared entry
 * in the centre's list and hands back an Observation that takes it out again when dropped. post()
 * collects the matching entries under the mutex and calls them after releasing it.
 */
#include "platform/notification_center.h"

#include <algorithm>
#include <exception>
#include <utility>

#include "platform/log.h"

namespace tavrin::platform {

struct NotificationCenter::Observation::Entry {
  std::string name;
  Observer observer;
};

NotificationCenter::Observation::Observation(NotificationCenter* center,
                                             std::shared_ptr<Entry> entry)
    : center_(center), entry_(std::move(entry)) {}

NotificationCenter::Observation::Observation(Observation&& other) noexcept
    : center_(std::exchange(other.center_, nullptr)), entry_(std::move(other.entry_)) {}

NotificationCenter::Observation& NotificationCenter::Observation::operator=(
    Observation&& other) noexcept {
  if (this != &other) {
    // Drops the old registration first; without this its entry would stay listed with no handle
    // left to remove it.
    remove();
    center_ = std::exchange(other.center_, nullptr);
    entry_ = std::move(other.entry_);
  }
  return *this;
}

NotificationCenter::Observation::~Observation() { remove(); }

void NotificationCenter::Observation::remove() {
  if (!center_ || !entry_) return;
  std::lock_guard lock(center_->mutex_);
  // Matches by pointer, so two observers of the same name are removed separately.
  std::erase(center_->entries_, entry_);
  center_ = nullptr;
  entry_.reset();
}

NotificationCenter& NotificationCenter::defaultCenter() {
  // Never destroyed: threads of plug-ins may post while the process ends.
  static NotificationCenter* center = new NotificationCenter;
  return *center;
}

NotificationCenter::Observation NotificationCenter::addObserver(std::string name,
                                                                Observer observer) {
  auto entry = std::make_shared<Observation::Entry>(
      Observation::Entry{std::move(name), std::move(observer)});
  std::lock_guard lock(mutex_);
  entries_.push_back(entry);
  return Observation(this, std::move(entry));
}

void NotificationCenter::post(const Notification& notification) {
  std::vector<std::shared_ptr<Observation::Entry>> matching;
  {
    // The lock covers only the copying: the mutex is not recursive, so an observer that adds,
    // removes or posts from within its call would otherwise deadlock. The copied pointers also
    // keep an entry alive if its registration ends meanwhile.
    std::lock_guard lock(mutex_);
    for (const auto& entry : entries_)
      if (entry->name == notification.name) matching.push_back(entry);
  }
  for (const auto& entry : matching) {
    try {
      entry->observer(notification);
    } catch (const std::exception& failure) {
      log::error("an observer of %s failed: %s", notification.name.c_str(), failure.what());
    }
  }
}

}  // namespace tavrin::platform

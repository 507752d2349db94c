/*
 * Calls power-change handlers in the order they were added. Each subscription keeps a number and a
 * weak pointer to the shared map, and erases its entry when destroyed.
 */
#include "platform/power_listeners.h"

#include <vector>

namespace tavrin::platform {

class PowerListeners::Subscription final : public PowerSubscription {
 public:
  Subscription(std::weak_ptr<Handlers> handlers, std::uint64_t id)
      : handlers_(std::move(handlers)), id_(id) {}
  ~Subscription() override {
    if (auto handlers = handlers_.lock()) handlers->erase(id_);
  }

 private:
  std::weak_ptr<Handlers> handlers_;
  std::uint64_t id_;
};

PowerListeners::PowerListeners() : handlers_(std::make_shared<Handlers>()) {}

std::unique_ptr<PowerSubscription> PowerListeners::add(PowerEvents::Handler handler) {
  std::uint64_t id = nextId_++;
  handlers_->emplace(id, std::move(handler));
  return std::make_unique<Subscription>(handlers_, id);
}

void PowerListeners::notify(PowerChange change, const SleepDelay& delay) const {
  std::vector<std::uint64_t> ids;
  // Numbers rather than iterators, since a handler may erase entries; one added meanwhile waits
  // for the next change.
  for (const auto& entry : *handlers_) ids.push_back(entry.first);
  for (std::uint64_t id : ids) {
    auto found = handlers_->find(id);
    if (found == handlers_->end()) continue;
    // Runs a copy, since the handler may end its own subscription and so erase the map's function
    // while it runs.
    PowerEvents::Handler handler = found->second;
    handler(change, delay);
  }
}

size_t PowerListeners::count() const { return handlers_->size(); }

}  // namespace tavrin::platform

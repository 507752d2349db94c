/*
 * Keeps the menu tree and carries choices and changes out of it. Setters of the title, visibility,
 * handler and action name report the item through MenuModel::announce(), which calls the
 * observers, while choose() goes the other way, to the model's action target or the item's
 * handler. Items hold a reference to their model, so it has to outlive them.
 */
#include "platform/menu.h"

#include <algorithm>

namespace tavrin::platform {

MenuItem::MenuItem(MenuModel& model, int tag, std::string title, StandardAction action,
                   std::string accelerator)
    : model_(model),
      tag_(tag),
      title_(std::move(title)),
      action_(action),
      accelerator_(std::move(accelerator)) {}

void MenuItem::setTitle(std::string title) {
  title_ = std::move(title);
  model_.announce(*this);
}

void MenuItem::setHidden(bool hidden) {
  hidden_ = hidden;
  model_.announce(*this);
}

void MenuItem::setHandler(Handler handler) {
  handler_ = std::move(handler);
  model_.announce(*this);
}

void MenuItem::setAction(std::string name) {
  actionName_ = std::move(name);
  model_.announce(*this);
}

void MenuItem::setAttachedValue(const std::string& key, std::string value) {
  attachedValues_[key] = std::move(value);
}

std::optional<std::string> MenuItem::attachedValue(const std::string& key) const {
  auto found = attachedValues_.find(key);
  if (found == attachedValues_.end()) return std::nullopt;
  return found->second;
}

bool MenuItem::choose() {
  if (!actionName_.empty()) {
    // Copy first: the operation may rebind the item.
    std::string action = actionName_;
    // The target's answer is final: when it refuses, the handler is not tried.
    return model_.sendAction(action, *this);
  }
  if (!handler_) return false;
  // Copy first: a handler may replace itself.
  Handler handler = handler_;
  handler(*this);
  return true;
}

MenuItem& MenuItem::add(int tag, std::string title, StandardAction action,
                        std::string accelerator) {
  children_.push_back(
      std::make_unique<MenuItem>(model_, tag, std::move(title), action, std::move(accelerator)));
  // Children are held by pointer, so this reference stays valid when later additions make the
  // vector grow.
  return *children_.back();
}

void MenuItem::addSeparator() {
  auto& item = add(0, {});
  item.separator_ = true;
}

MenuModel::MenuModel() : bar_(std::make_unique<MenuItem>(*this, 0, "")) {}

int MenuModel::addObserver(Observer observer) {
  observers_.emplace_back(nextObserverId_, std::move(observer));
  // Returns the id just stored and then advances, so the first is 1 and a removed id is not handed
  // out again.
  return nextObserverId_++;
}

void MenuModel::removeObserver(int id) {
  std::erase_if(observers_, [id](const auto& entry) { return entry.first == id; });
}

bool MenuModel::sendAction(const std::string& action, MenuItem& sender) {
  if (!actionTarget_) return false;
  // Runs from a copy, as the operation may set another target.
  ActionTarget target = actionTarget_;
  return target(action, sender);
}

void MenuModel::announce(const MenuItem& changed) {
  // Observers may add or remove observers while being called; the copy keeps the loop valid, and
  // one removed midway still hears this change.
  auto observers = observers_;
  for (auto& [id, observer] : observers) observer(changed);
}

}  // namespace tavrin::platform

#pragma once
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tavrin::platform {

// What a backend does for an item that the system has bound to nothing else.
enum class StandardAction {
  None,
  About,
  Hide,
  Quit,
  CloseWindow,
  Undo,
  Redo,
  Cut,
  Copy,
  Paste,
  SelectAll,
  Reload,
  ToggleFullscreen,
  ZoomIn,
  ZoomOut,
  ZoomReset,
  Minimize,
  Help,
};

class MenuModel;

// One item of the menu tree. An item with children is a submenu; the menu bar's direct items
// are the menu titles. Every change is announced to the model's observers, so each window's
// menu bar shows the same state.
class MenuItem {
 public:
  using Handler = std::function<void(MenuItem&)>;

  MenuItem(MenuModel& model, int tag, std::string title,
           StandardAction action = StandardAction::None, std::string accelerator = {});

  int tag() const { return tag_; }
  const std::string& title() const { return title_; }
  bool isHidden() const { return hidden_; }
  bool isSeparator() const { return separator_; }
  StandardAction standardAction() const { return action_; }
  const std::string& accelerator() const { return accelerator_; }
  const std::vector<std::unique_ptr<MenuItem>>& children() const { return children_; }

  void setTitle(std::string title);
  void setHidden(bool hidden);

  // The system's own handler; when set it replaces the standard action.
  void setHandler(Handler handler);
  bool hasHandler() const { return static_cast<bool>(handler_); }

  // The name of the operation that choosing the item sends to the model's action target
  // (the application delegate); an item with an action name is bound to nothing else.
  void setAction(std::string name);
  const std::string& action() const { return actionName_; }

  // Values attached to the item under a key; setting one replaces the earlier value.
  void setAttachedValue(const std::string& key, std::string value);
  std::optional<std::string> attachedValue(const std::string& key) const;

  // Called by a backend when the user chooses the item: sends its action, else runs its
  // handler. Answers false when neither took it, so the backend performs the standard action.
  bool choose();

  MenuItem& add(int tag, std::string title, StandardAction action = StandardAction::None,
                std::string accelerator = {});
  void addSeparator();

 private:
  MenuModel& model_;
  int tag_;
  std::string title_;
  StandardAction action_;
  std::string accelerator_;
  bool hidden_ = false;
  bool separator_ = false;
  Handler handler_;
  std::string actionName_;
  std::map<std::string, std::string> attachedValues_;
  std::vector<std::unique_ptr<MenuItem>> children_;
};

class MenuModel {
 public:
  using Observer = std::function<void(const MenuItem&)>;
  // Performs the operation named `action` for `sender`; answers false when it has none.
  using ActionTarget = std::function<bool(const std::string& action, MenuItem& sender)>;

  MenuModel();
  MenuModel(const MenuModel&) = delete;
  MenuModel& operator=(const MenuModel&) = delete;

  // The menu bar; its children are the menus.
  MenuItem& bar() { return *bar_; }
  const MenuItem& bar() const { return *bar_; }

  // Returns an id for removeObserver.
  int addObserver(Observer observer);
  void removeObserver(int id);
  void announce(const MenuItem& changed);

  void setActionTarget(ActionTarget target) { actionTarget_ = std::move(target); }
  bool sendAction(const std::string& action, MenuItem& sender);

 private:
  std::unique_ptr<MenuItem> bar_;
  std::vector<std::pair<int, Observer>> observers_;
  int nextObserverId_ = 1;
  ActionTarget actionTarget_;
};

}  // namespace tavrin::platform

#pragma once
#include <functional>
#include <string>

#include "bridge/bridge_object_context.h"
#include "platform/menu.h"

namespace tavrin::bridge {

// The application's menus as bridge objects reach them. The application delegate implements
// it (it owns the menus and their named operations) and hands it to the bridge objects
// through ShellContext. Main thread.
class MenuServices {
 public:
  // A named operation of the application delegate: `self` is the delegate, `sender` the menu
  // item that was chosen, or none.
  using NamedHandler = std::function<void(MenuServices& self, platform::MenuItem* sender)>;

  virtual ~MenuServices() = default;

  // getMenuItemByTag: — the first item with `tag` among the direct items of the menu bar,
  // then of the File menu, then of the application menu; none when none of them has it.
  virtual platform::MenuItem* getMenuItemByTag(long long tag) const = 0;
  // createNewSeletor: — the operation name registered for `text`; the same text always gives
  // the same name.
  virtual std::string createNewSeletor(const std::string& text) const = 0;
  // addNewClassMethod:WithIMP:WithArgsFormat: — gives the delegate an operation `name`; the
  // delegate's own operations and earlier additions share one name space, and a taken name
  // answers false and keeps its first body.
  virtual bool addNewClassMethod(const std::string& name, NamedHandler body,
                                 const std::string& argsFormat) = 0;

  // The web view of the main window (the window made at launch), through which its page is
  // reached; it exists for the whole run, also while the window is hidden. None before launch.
  virtual const BridgeObjectContext* mainWebViewContext() const = 0;

  // The delegate's text in the log.
  virtual std::string description() const = 0;
};

}  // namespace tavrin::bridge

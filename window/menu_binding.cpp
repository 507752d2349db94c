// Menu items changed from the page: hidden or shown, renamed, or bound to a page function that
// choosing the item calls in the main window's page. The menus and their named operations
// belong to the application delegate, reached through MenuServices.
#include <chrono>
#include <cstdio>
#include <string>

#include "bridge/callback_method.h"
#include "bridge/menu_services.h"
#include "bridge/util_tool.h"
#include "bridge/value_conversion.h"
#include "platform/log.h"
#include "window/menu_binding.h"

namespace tavrin::window {

using bridge::MenuServices;
using bridge::UtilTool;

namespace {
constexpr const char* kActionCallback = "actionCallback";
// No result, one object argument: the chosen item.
constexpr const char* kMenuActionSignature = "v@:@";

std::string itemDescription(const platform::MenuItem& item) {
  char text[64];
  std::snprintf(text, sizeof text, "<MenuItem: %p tag %d> ", static_cast<const void*>(&item),
                item.tag());
  return text + item.title();
}

// "menuAction%@:" with the current time in whole seconds since 1970.
std::string menuActionName() {
  auto now = std::chrono::system_clock::now().time_since_epoch();
  long long seconds = std::chrono::duration_cast<std::chrono::seconds>(now).count();
  return "menuAction" + std::to_string(seconds) + ":";
}

// The body of every menu action handler: the chosen item's bound function runs in the main
// window's page with an empty object, whichever page bound it.
void menuAction(MenuServices& self, platform::MenuItem* sender) {
  log::system("self = %s", self.description().c_str());
  log::system("sender = %s", sender ? log::visible(itemDescription(*sender)).c_str() : "(null)");
  const bridge::BridgeObjectContext* mainPage = self.mainWebViewContext();
  if (!sender) return;
  std::optional<std::string> callback = sender->attachedValue(kActionCallback);
  if (mainPage && callback) UtilTool::postCallback(*mainPage, *callback, Json::object());
}

void bindItem(MenuServices* menus, platform::MenuItem* item, const std::string& action) {
  std::string name = menuActionName();
  bool added = false;
  if (menus)
    added =
        menus->addNewClassMethod(menus->createNewSeletor(name), menuAction, kMenuActionSignature);
  log::system("addMethod:%s", added ? "YES" : "NO");
  if (!item) return;
  item->setAttachedValue(kActionCallback, action);
  item->setAction(name);
}

// One change at most: hideMenu before title before action.
void changeMenuItem(MenuServices* menus, const Json& arguments) {
  platform::MenuItem* item = nullptr;
  if (const Json* tag = UtilTool::member(arguments, "menuTag")) {
    long long value = bridge::readInteger(*tag);
    if (menus) item = menus->getMenuItemByTag(value);
  }
  if (const Json* hide = UtilTool::member(arguments, "hideMenu")) {
    bool hidden = bridge::readBoolean(*hide);
    if (item) item->setHidden(hidden);
  } else if (const Json* title = UtilTool::member(arguments, "title")) {
    std::string text = bridge::readText(*title);
    if (item) item->setTitle(std::move(text));
  } else if (const Json* action = UtilTool::member(arguments, "action")) {
    bindItem(menus, item, bridge::readText(*action));
  }
}
}  // namespace

void MenuBinding::setMenuProperty(const bridge::Argument& argument) {
  bridge::answerThroughCallback(context_, "-[Window setMenuProperty:]", argument,
                                [this](const Json& arguments) -> std::optional<Json> {
                                  changeMenuItem(context_.shell.menus, arguments);
                                  return Json::object();
                                });
}

}  // namespace tavrin::window

#include "app/bridge_registry.h"

#include "desktop/desktop.h"
#include "modules/app.h"
#include "modules/clipboard.h"
#include "modules/dock.h"
#include "modules/growl.h"
#include "modules/notice.h"
#include "modules/path.h"
#include "modules/sound.h"
#include "modules/web_menu_item_settings.h"
#include "window/window.h"
#include "writer/binary_file_writer.h"

namespace tavrin::app {

namespace {
using bridge::BridgeObjectContext;
using bridge::BridgeObjectFactory;

template <typename T>
std::shared_ptr<bridge::BridgeObject> make(const BridgeObjectContext& context) {
  return std::make_shared<T>(context);
}

// The path object exports its variables right away, before the page runs.
std::shared_ptr<bridge::BridgeObject> makePath(const BridgeObjectContext& context) {
  auto path =
      std::make_shared<modules::Path>(context.shell.bundle, context.shell.platform.userFolders());
  path->printInfo();
  return path;
}

bool noticeAvailable(const BridgeObjectContext& context) {
  return modules::Notice::available(context.shell.platform);
}

std::shared_ptr<bridge::BridgeObject> makeMenuItemSettings(const BridgeObjectContext& context) {
  return std::make_shared<modules::WebMenuItemSettings>(context);
}

std::shared_ptr<bridge::BridgeObject> makeBinaryFileWriter(const BridgeObjectContext& context) {
  return std::make_shared<writer::BinaryFileWriter>(context);
}
}  // namespace

// Entries stand in the root object's field order: sound, dock, growl, notice, path, app,
// window, clipboard, menuitems_settings, binaryFileWriter, then desktop, which the shell adds
// beside them. Their creation ranks give the order in which a root object makes them: sound 0,
// dock 1, growl 2, notice 3, path 4, clipboard 5, app 6, window 7, menuitems_settings 8,
// binaryFileWriter 9, desktop 10.
std::shared_ptr<const bridge::BridgeObjectTable> applicationBridgeObjects() {
  static const auto table =
      std::make_shared<const bridge::BridgeObjectTable>(std::vector<BridgeObjectFactory>{
          {.property = "sound", .creationRank = 0, .make = make<modules::Sound>},
          {.property = "dock", .creationRank = 1, .make = make<modules::Dock>},
          {.property = "growl", .creationRank = 2, .make = make<modules::Growl>},
          {.property = "notice",
           .creationRank = 3,
           .make = make<modules::Notice>,
           .availableIn = noticeAvailable},
          {.property = "path", .creationRank = 4, .make = makePath},
          {.property = "app", .creationRank = 6, .make = make<modules::App>},
          {.property = "window", .creationRank = 7, .make = make<window::Window>},
          {.property = "clipboard", .creationRank = 5, .make = make<modules::Clipboard>},
          {.property = "menuitems_settings", .creationRank = 8, .make = makeMenuItemSettings},
          {.property = "binaryFileWriter", .creationRank = 9, .make = makeBinaryFileWriter},
          {.property = "desktop", .creationRank = 10, .make = make<desktop::Desktop>},
      });
  return table;
}

}  // namespace tavrin::app

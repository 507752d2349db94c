#pragma once
// An application launched on the headless backend, with the window object of its main window:
// for tests of window operations that reach the application's windows and menus.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <memory>
#include <string>

#include "app/app_delegate.h"
#include "platform/headless/headless_platform.h"
#include "tests/unit/temporary_folder.h"
#include "tests/unit/test_bundle.h"
#include "tests/unit/window_fixture.h"
#include "window/window.h"

namespace tavrin::test {

class LaunchedWindows : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("XDG_CONFIG_HOME", folder.path().c_str(), 1);
    Json info = {{"CFBundleName", "Probe"}, {"CFBundleIdentifier", "org.tavrin.test.Probe"}};
    delegate = std::make_unique<app::AppDelegate>(
        platform, makeBundle(folder.path(), info, {{"index.html", ""}, {"two.html", ""}}));
    delegate->run();
    mainObject = objectFor(mainWindow());
  }

  platform::headless::HeadlessWindow& mainWindow() { return *platform.windows.at(0); }

  std::shared_ptr<window::Window> objectFor(platform::headless::HeadlessWindow& window) {
    return std::make_shared<window::Window>(
        bridge::BridgeObjectContext{delegate->context().shell, window.webView()});
  }

  void call(window::Window& object, const char* name, const std::string& argument) {
    callScript(object, name, {bridge::Argument::text(argument)});
  }

  TemporaryFolder folder;
  platform::headless::HeadlessPlatform platform;
  std::unique_ptr<app::AppDelegate> delegate;
  std::shared_ptr<window::Window> mainObject;
};

}  // namespace tavrin::test

// The window object's tasks and plug-ins. The work is PluginTasks'; the tasks report through
// the window object's relay.
#include "window/lib_callback_service.h"
#include "window/window.h"

namespace tavrin::window {

void Window::execTask(const bridge::Argument& argument) {
  pluginTasks_.execTask(argument, taskDelegate());
}

void Window::execBuildInTask(const bridge::Argument& argument) {
  pluginTasks_.execBuiltInTask(argument, taskDelegate());
}

const tavrin_delegate* Window::taskDelegate() const {
  auto relay = std::dynamic_pointer_cast<LibCallbackService>(libCallback_);
  return relay ? relay->delegate() : nullptr;
}

void Window::exposeTasks(Exposure& exposure) {
  exposure.operation("execTask:", &Window::execTask, "execTask")
      .operation("execBuildInTask:", &Window::execBuildInTask, "execBuildInTask");
}

}  // namespace tavrin::window

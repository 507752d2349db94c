#pragma once
#include <webkit2/webkit2.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/gtk/gobject_ptr.h"
#include "platform/platform.h"

namespace tavrin::platform::gtk {

// Runs bubblewrap as the web processes' sandbox needs it (its namespaces, /proc and /dev),
// from construction on, so that the answer is there when the first web process starts.
class SandboxProbe {
 public:
  SandboxProbe();
  SandboxProbe(const SandboxProbe&) = delete;
  SandboxProbe& operator=(const SandboxProbe&) = delete;

  // Why the sandbox cannot start here (no bubblewrap, no user namespaces, /proc not
  // mountable), or none; the first call waits for the probe to end.
  const std::optional<std::string>& failure();

 private:
  std::optional<std::string> outcome();

  GObjectPtr<GSubprocess> process_;
  std::string launchFailure_;
  std::optional<std::optional<std::string>> failure_;
};

// Turns the sandbox of `context`'s web processes on with `folders` added to it, where it can
// start; otherwise logs one line and leaves the processes unsandboxed, since a sandbox that
// cannot start would leave every window blank. Before the first web process.
void enableWebSandbox(WebKitWebContext* context, SandboxProbe& probe,
                      const std::vector<SandboxFolder>& folders);

}  // namespace tavrin::platform::gtk

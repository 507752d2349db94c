/*
 * Offers two plugin task classes as constant function tables. The probe's setters save the
 * delegate, passback and lifecycle in one shared record, and its method entry packs the call into
 * JSON and sends it back through that delegate. A delegate must therefore be set before a method
 * can report.
 */
#pragma once
// Task classes built into a test program, found by execBuildInTask: BuiltInProbe reports what
// it was given through its delegate; BuiltInNoInstance gives no instance, so nothing runs.
#include <tavrin/plugin.h>

#include <mutex>
#include <string>

#include "platform/json.h"
#include "platform/task_classes.h"

namespace tavrin::test::built_in_task {

struct Given {
  std::mutex mutex;
  const tavrin_delegate* delegate = nullptr;
  std::string passback;
  std::string lifecycle;
};
inline Given given;
// Only its address is used here: it gives the probe a non-null instance, while the data lives in
// given.
inline int sharedInstance = 0;

// Holds the lock through the delegate call, which keeps the passback bytes steady; the delegate
// must not call the setters on the same thread. A null argv becomes JSON null.
inline tavrin_status report(std::string_view method, const char* argv, size_t length) {
  std::lock_guard lock(given.mutex);
  Json info = {{"builtIn", true},
               {"method", method},
               {"argv", argv ? Json::parse(argv, argv + length) : Json()},
               {"lifecycle", given.lifecycle}};
  std::string text = info.dump();
  const tavrin_delegate* delegate = given.delegate;
  if (!delegate) return TAVRIN_STATUS_FAILED;
  // The 12 is the length of "BuiltInProbe" and has to change with it.
  return delegate->task_service_did_pass_back_info(delegate, "BuiltInProbe", 12, text.data(),
                                                   text.size(), given.passback.data(),
                                                   given.passback.size());
}

inline const tavrin_task_class probe = {
    sizeof(tavrin_task_class),
    "BuiltInProbe",
    []() noexcept -> void* { return &sharedInstance; },
    nullptr,
    nullptr,
    [](const tavrin_delegate* delegate) noexcept {
      std::lock_guard lock(given.mutex);
      given.delegate = delegate;
      return TAVRIN_STATUS_OK;
    },
    [](const char* text, size_t length) noexcept {
      // An exception leaving a noexcept function would end the program, so the copying runs inside
      // guarded.
      return tavrin::plugin::guarded([&] {
        std::lock_guard lock(given.mutex);
        given.passback.assign(text, length);
      });
    },
    [](const char* text, size_t length) noexcept {
      return tavrin::plugin::guarded([&] {
        std::lock_guard lock(given.mutex);
        given.lifecycle.assign(text, length);
      });
    },
    nullptr,
    nullptr,
    [](const char* method, size_t methodLength, const char* argv, size_t length) noexcept {
      return tavrin::plugin::guarded(
          [&] { return report(std::string_view(method, methodLength), argv, length); });
    },
};

// Its method entry still reports, so a call made despite the null instance would show up through
// the probe's delegate.
inline const tavrin_task_class noInstance = {
    sizeof(tavrin_task_class),
    "BuiltInNoInstance",
    nullptr,
    []() noexcept -> void* { return nullptr; },
    nullptr,
    [](const tavrin_delegate*) noexcept { return TAVRIN_STATUS_OK; },
    [](const char*, size_t) noexcept { return TAVRIN_STATUS_OK; },
    [](const char*, size_t) noexcept { return TAVRIN_STATUS_OK; },
    nullptr,
    nullptr,
    [](const char* method, size_t methodLength, const char* argv, size_t length) noexcept {
      return tavrin::plugin::guarded(
          [&] { return report(std::string_view(method, methodLength), argv, length); });
    },
};

// Once per process.
inline void registerAll() {
  // Later calls do nothing, and a concurrent one waits until both classes are registered.
  static std::once_flag once;
  std::call_once(once, [] {
    platform::registerBuiltInTaskClass(probe);
    platform::registerBuiltInTaskClass(noInstance);
  });
}

}  // namespace tavrin::test::built_in_task

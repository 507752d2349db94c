/* Tavrin plug-in interface.
 *
 * A plug-in is a bundle folder shipped inside the application bundle:
 *
 *   Name.bundle/Contents/Info.plist              XML property list with CFBundleExecutable
 *   Name.bundle/Contents/Linux/<executable>.so   the shared object built against this header
 *
 * The page runs it with tavrin.window.execTask({..., taskToolPath: "/PlugIns/Name.bundle",
 * bundleClassName: "MyTask", useThread: true}). The shell loads the shared object once (it is
 * never unloaded), calls its one exported function tavrin_plugin_entry() and finds the task
 * class by name among the classes that the module lists.
 *
 * A task class is used through class-level operations only: the shell hands it a delegate, the
 * name of the page function that is to receive its reports (the passback text), the lifecycle
 * text and the bundle's path, then runs the task on a background thread with runWithArgv: or
 * callMethod:WithArgv:. The task reports to the page at any time, from any thread, as often as
 * it likes, in either of two ways:
 *   1. delegate->task_service_did_pass_back_info(delegate, service, info, callback), or
 *   2. host->post_notification("kPluginSendMessageAndInfoNotification", object) with an object
 *      {"data": value for the page, "passback": page function name, "service": sender name}.
 * The page function then receives the value itself, as its one argument.
 *
 * Values cross as JSON texts with explicit lengths, never NUL-terminated: a text may hold any
 * byte, a NUL included. A value that is absent is a NULL pointer with length 0 (JSON null is the
 * text "null"). Texts the shell hands over live only for the call; copy what you keep.
 *
 * Every entry on either side is noexcept: an entry answers with a tavrin_status and never lets
 * a C++ exception out. In C++, wrap an entry's body in tavrin::plugin::guarded(), which turns
 * any exception into TAVRIN_STATUS_EXCEPTION; the shell drops a failure of a task run and logs
 * a failure of the class-level setters. A crash inside a plug-in (a bad pointer, an abort, a
 * stack overflow) cannot be survived in-process: it ends the application.
 *
 * Threads: the class-level setters run on the main thread; task runs run on a concurrent
 * background queue, several at the same time. A second execTask for the same class replaces
 * the delegate, passback and lifecycle while an earlier run may still be going on, so a task
 * that needs its own values reads them, under its own lock, when its run starts.
 *
 * Versions: a module states the interface version it was built with. The shell loads every
 * module of its own major version, whatever the minor version: later minor versions only
 * append members to the structures, and each structure carries its size so that both sides
 * read only what the other one has. A module of a major version that the shell does not know
 * is refused, with one log line.
 */
#ifndef TAVRIN_PLUGIN_H
#define TAVRIN_PLUGIN_H

#include <stddef.h>
#include <stdint.h>

#define TAVRIN_PLUGIN_API_MAJOR 1
#define TAVRIN_PLUGIN_API_MINOR 0

/* The name of the plug-in notification and the lifecycle text the shell hands to tasks. */
#define TAVRIN_PLUGIN_NOTIFICATION "kPluginSendMessageAndInfoNotification"
#define TAVRIN_PLUGIN_LIFECYCLE "QuorvexLAB"

#ifdef __cplusplus
#define TAVRIN_NOEXCEPT noexcept
#define TAVRIN_EXTERN_C extern "C"
#else
#define TAVRIN_NOEXCEPT
#define TAVRIN_EXTERN_C
#endif

#define TAVRIN_PLUGIN_EXPORT TAVRIN_EXTERN_C __attribute__((visibility("default")))

#ifdef __cplusplus
extern "C" {
#endif

typedef enum tavrin_status {
  TAVRIN_STATUS_OK = 0,
  /* A task's own failure. */
  TAVRIN_STATUS_FAILED = 1,
  /* A C++ exception was caught at the boundary. */
  TAVRIN_STATUS_EXCEPTION = 2,
  /* A text that should hold JSON does not, or holds bytes that are not UTF-8. */
  TAVRIN_STATUS_INVALID_JSON = 3,
  /* A required pointer was NULL. */
  TAVRIN_STATUS_INVALID_ARGUMENT = 4,
  /* The window the delegate belonged to has gone; the report was dropped. */
  TAVRIN_STATUS_GONE = 5,
  /* The task class has no method of the name it was asked to run. */
  TAVRIN_STATUS_NO_SUCH_METHOD = 6
} tavrin_status;

typedef struct tavrin_delegate tavrin_delegate;

/* The delegate (LibCallbackDelegate) that setMyDelegate: hands to a task class. It stays valid
 * for the life of the process; once its window has gone, reports to it answer
 * TAVRIN_STATUS_GONE. Callable from any thread. */
struct tavrin_delegate {
  uint32_t size; /* sizeof(tavrin_delegate) of the shell */
  /* taskService:didPassBackInfo:withCallback: — optional (check for NULL). `service` names the
   * sending task (its class name), `info` is the JSON value for the page, `callback` the page
   * function's name (normally the passback text). */
  tavrin_status (*task_service_did_pass_back_info)(const tavrin_delegate* self, const char* service,
                                                   size_t service_length, const char* info,
                                                   size_t info_length, const char* callback,
                                                   size_t callback_length) TAVRIN_NOEXCEPT;
  void* host_data; /* the shell's own; do not touch */
};

/* What the shell offers every module; valid for the life of the process. Callable from any
 * thread. */
typedef struct tavrin_host {
  uint32_t size; /* sizeof(tavrin_host) of the shell: members past it do not exist */
  uint16_t api_major;
  uint16_t api_minor;
  /* Posts a notification on the shell's in-process notification centre; `object` is a JSON
   * text. Observers run on the calling thread before this returns. */
  tavrin_status (*post_notification)(const char* name, size_t name_length, const char* object,
                                     size_t object_length) TAVRIN_NOEXCEPT;
  /* Writes one line to the application's system log. */
  void (*log)(const char* text, size_t length) TAVRIN_NOEXCEPT;
} tavrin_host;

/* A task class: class-level operations only. A NULL member is an operation the class does not
 * answer. */
typedef struct tavrin_task_class {
  uint32_t size;    /* sizeof(tavrin_task_class) of the module's build */
  const char* name; /* NUL-terminated class name */

  /* getShareInstance (execBuildInTask only): the shared instance, or NULL. */
  void* (*get_share_instance)(void)TAVRIN_NOEXCEPT;
  /* The plain construction that execBuildInTask falls back on, and its release; without
   * new_instance the class constructs trivially. */
  void* (*new_instance)(void)TAVRIN_NOEXCEPT;
  void (*free_instance)(void* instance) TAVRIN_NOEXCEPT;

  /* setMyDelegate:, setMyPassback:, setMyLifecycle: — keep the values. */
  tavrin_status (*set_my_delegate)(const tavrin_delegate* delegate) TAVRIN_NOEXCEPT;
  tavrin_status (*set_my_passback)(const char* passback, size_t length) TAVRIN_NOEXCEPT;
  tavrin_status (*set_my_lifecycle)(const char* lifecycle, size_t length) TAVRIN_NOEXCEPT;
  /* setMySelfBundlePath: (execTask only, optional) — the full path of the plug-in bundle. */
  tavrin_status (*set_my_self_bundle_path)(const char* path, size_t length) TAVRIN_NOEXCEPT;

  /* runWithArgv: — the task's standard entry; `argv` is the JSON of `arguments`, NULL when
   * the page gave none. Runs on a background thread. */
  tavrin_status (*run_with_argv)(const char* argv, size_t argv_length) TAVRIN_NOEXCEPT;
  /* callMethod:WithArgv: — the named task method; `method` may be empty. Runs on a background
   * thread. */
  tavrin_status (*call_method_with_argv)(const char* method, size_t method_length, const char* argv,
                                         size_t argv_length) TAVRIN_NOEXCEPT;
} tavrin_task_class;

/* What tavrin_plugin_entry() answers; it and the classes it lists live as long as the
 * process. */
typedef struct tavrin_plugin_module {
  uint32_t size;      /* sizeof(tavrin_plugin_module) of the module's build */
  uint16_t api_major; /* TAVRIN_PLUGIN_API_MAJOR of the module's build */
  uint16_t api_minor;
  /* Called once, on the main thread, before any class operation; may be NULL. */
  tavrin_status (*attach)(const tavrin_host* host) TAVRIN_NOEXCEPT;
  size_t class_count;
  const tavrin_task_class* const* classes;
} tavrin_plugin_module;

/* The one function a plug-in's shared object exports:
 *   TAVRIN_PLUGIN_EXPORT const tavrin_plugin_module* tavrin_plugin_entry(void);  */
typedef const tavrin_plugin_module* (*tavrin_plugin_entry_function)(void);
#define TAVRIN_PLUGIN_ENTRY_SYMBOL "tavrin_plugin_entry"

#ifdef __cplusplus
} /* extern "C" */

#include <type_traits>

namespace tavrin::plugin {

/* Runs `body` and answers its status; an exception thrown inside becomes
 * TAVRIN_STATUS_EXCEPTION. `body` returns a tavrin_status or nothing (OK). */
template <typename Body>
tavrin_status guarded(Body&& body) noexcept {
  try {
    if constexpr (std::is_void_v<decltype(body())>) {
      body();
      return TAVRIN_STATUS_OK;
    } else {
      return static_cast<tavrin_status>(body());
    }
  } catch (...) {
    return TAVRIN_STATUS_EXCEPTION;
  }
}

}  // namespace tavrin::plugin
#endif

#endif /* TAVRIN_PLUGIN_H */

/* The C interface of a Growl client library, which an application ships as
 * Contents/Frameworks/libgrowl-client.so and the shell loads at run time. The shell registers
 * itself once per window and posts notifications through it; the library reports a click on a
 * notification through the delegate's `clicked`. Texts are UTF-8; a missing text is NULL. */
#ifndef TAVRIN_GROWL_H
#define TAVRIN_GROWL_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

#define TAVRIN_GROWL_LIBRARY "libgrowl-client.so"

/* What the application presents itself as, and the notification kinds it posts. */
typedef struct TavrinGrowlRegistration {
  const char* application_name;
  /* Path of the application's icon file, or NULL. */
  const char* application_icon;
  const char* const* all_notifications; /* "AllNotifications" */
  size_t all_notifications_count;
  const char* const* default_notifications; /* "DefaultNotifications" */
  size_t default_notifications_count;
} TavrinGrowlRegistration;

typedef struct TavrinGrowlNotification {
  const char* title;
  const char* description;
  const char* notification_name;
  const void* icon_data; /* NULL: the application's icon */
  size_t icon_data_size;
  int priority;
  int sticky;
  const char* click_context;
} TavrinGrowlNotification;

/* Called on the thread that runs the caller's GLib main loop, or on any thread: the shell
 * hands the click to its main thread itself. */
typedef void (*TavrinGrowlClicked)(const char* click_context, void* user_data);

typedef struct TavrinGrowlDelegate {
  const TavrinGrowlRegistration* registration;
  TavrinGrowlClicked clicked;
  void* user_data;
} TavrinGrowlDelegate;

/* Makes `delegate` the library's delegate (NULL: none); the library copies what it keeps.
 * Answers 0 on success. */
int tavrin_growl_set_delegate(const TavrinGrowlDelegate* delegate);

/* Posts one notification; answers 0 when the service took it. */
int tavrin_growl_notify(const TavrinGrowlNotification* notification);

#ifdef __cplusplus
}
#endif

#endif
